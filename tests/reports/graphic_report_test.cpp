#include "app/report_step.h"
#include "reports/graphic_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reports/chart_fixture.h"
#include "reports/line_use.h"
#include "reports/reports.h"

namespace qorva {
namespace {

class GraphicReportTest : public ::testing::Test, public test::ChartFixture {
 protected:
  GraphicReportTest() {
    tc.ctx.config.settings.statistics.graphic = true;
    tc.ctx.reports.metrics.periodLength = 86400;
    ClearLineUse(tc.ctx.reports.metrics.lineUse, 2);
  }
  // Seconds of a kind of line use in a slot, added to the kind's total.
  void Use(int slot, int kind, uint32_t seconds) {
    tc.ctx.reports.metrics.lineUse.seconds[static_cast<std::size_t>(slot)][static_cast<std::size_t>(kind - 1)] +=
        seconds;
    tc.ctx.reports.metrics.lineUse.totals[static_cast<std::size_t>(kind - 1)] += seconds;
  }
  // First line of the report file (named after the station in multiline mode).
  std::string FirstLine() {
    const std::string text = test::ReadFile(work.str() + "Station.Stg");
    return text.substr(0, text.find('\n'));
  }
};

// One day with the line busy outgoing from 10:00 to 11:00: columns 20 and
// 21 are full height in the outgoing fill, all other cells are dots.
TEST_F(GraphicReportTest, NormalModeOneBusyHour) {
  Use(20, 1, 1800);
  Use(21, 1, 1800);
  RunReport(tc.ctx, WriteGraphicReport);
  ExpectGolden(Report('g'), "graphic/busy_hour.txt");
}

// Wide mode from 06:00: the 06:00 slot is the first column and the first
// tick is labelled 7; half a slot gives 10 rows; kinds stack from the bottom
// in the order outgoing, incoming, ..., human callers; `space` leaves empty
// cells blank.
TEST_F(GraphicReportTest, WideModeFromSixWithStackedKinds) {
  tc.ctx.config.settings.graphic.wide = true;
  tc.ctx.config.settings.graphic.space = true;
  tc.ctx.config.settings.periodStartTime = "06:00:00";
  ClearLineUse(tc.ctx.reports.metrics.lineUse, 3);
  Use(18, 2, 600);   // 06:00, half a slot incoming
  Use(30, 1, 1200);  // 10:00, a full slot outgoing
  Use(40, 1, 400);   // 13:20, a third each: outgoing, incoming, human
  Use(40, 2, 400);
  Use(40, 5, 400);
  Use(71, 6, 1200);  // 23:40, no address
  RunReport(tc.ctx, WriteGraphicReport);
  ExpectGolden(Report('g'), "graphic/wide_from_six.txt");
}

TEST_F(GraphicReportTest, MultilineTitleCountsTheSectionsThatRan) {
  tc.ctx.config.settings.multiline = true;
  // "секция", "секции", "секций": the word agrees with the number.
  tc.ctx.catalogue.entries[95] = "\xE1\xA5\xAA\xE6\xA8\xEF";
  tc.ctx.catalogue.entries[96] = "\xE1\xA5\xAA\xE6\xA8\xA8";
  tc.ctx.catalogue.entries[97] = "\xE1\xA5\xAA\xE6\xA8\xA9";
  struct Case {
    int processed;
    int skipped;
    const char* suffix;
  } cases[] = {
      {3, 0, " (3 \xE1\xA5\xAA\xE6\xA8\xA8) "},
      {6, 1, " (5 \xE1\xA5\xAA\xE6\xA8\xA9) "},
      {2, 2, " (1 \xE1\xA5\xAA\xE6\xA8\xEF) "},  // all skipped: one taken as not skipped
      {21, 0, " (21 \xE1\xA5\xAA\xE6\xA8\xEF) "},
      {12, 0, " (12 \xE1\xA5\xAA\xE6\xA8\xA9) "},
  };
  for (const Case& c : cases) {
    tc.ctx.run.sectionsProcessed = c.processed;
    tc.ctx.run.emptyLogs = c.skipped;
    RunReport(tc.ctx, WriteGraphicReport);
    EXPECT_NE(FirstLine().find(std::string("Line use graphic") + c.suffix), std::string::npos) << FirstLine();
  }
  // A language file without the three forms keeps its one word.
  tc.ctx.catalogue.entries[97].clear();
  tc.ctx.catalogue.entries[90] = "logs";
  tc.ctx.run.sectionsProcessed = 3;
  tc.ctx.run.emptyLogs = 0;
  RunReport(tc.ctx, WriteGraphicReport);
  EXPECT_NE(FirstLine().find("Line use graphic (3 logs) "), std::string::npos) << FirstLine();
}

TEST_F(GraphicReportTest, NoSessionsDeletesTheOldPictureAndDisabledLeavesIt) {
  test::WriteFile(Report('g'), "old");
  tc.ctx.config.settings.statistics.graphic = false;
  RunReport(tc.ctx, WriteGraphicReport);
  EXPECT_EQ(test::ReadFile(Report('g')), "old");
  tc.ctx.config.settings.statistics.graphic = true;
  tc.ctx.reports.metrics.noSessions = true;
  RunReport(tc.ctx, WriteGraphicReport);
  EXPECT_FALSE(std::filesystem::exists(Report('g')));
}

TEST(GraphicLabelsTest, CharsetReplacesTheFillOfItsKindsOnly) {
  test::ChartFixture fixture;
  const GraphicLabels plain = MakeGraphicLabels(fixture.tc.ctx.catalogue, "");
  EXPECT_EQ(plain.labels[0], "  Period  ");
  EXPECT_EQ(plain.labels[3], "\xB1 Inbound ");
  // fill[kind - 1]: outgoing, incoming, no connect, external, human, unknown.
  EXPECT_EQ(std::string(plain.fill.begin(), plain.fill.end()), "\xDB\xB1\xB0\xB2\xDC\xDF");

  const GraphicLabels three = MakeGraphicLabels(fixture.tc.ctx.catalogue, "abc");
  EXPECT_EQ(std::string(three.fill.begin(), three.fill.end()), "cba\xB2\xDC\xDF");
  EXPECT_EQ(three.labels[2], "a No data ");
}

TEST(GraphicDayCountTest, PeriodPlusThreeTenthsOfADayRoundedAtLeastOne) {
  struct Case {
    int64_t seconds;
    int64_t days;
  } cases[] = {{0, 1}, {-3600, 1}, {86400, 1}, {95040, 1}, {112320, 2}, {172800, 2}, {604800, 7}};
  for (const Case& c : cases) EXPECT_EQ(GraphicDayCount(c.seconds), c.days) << c.seconds;
}

// A share never passes 100 %, not even of a period of 0 (divided by one).
TEST(GraphicDrawTest, ShareOfAZeroPeriodStopsAtAHundred) {
  test::ChartFixture fixture;
  GraphicInput input;
  input.labels = MakeGraphicLabels(fixture.tc.ctx.catalogue, "");
  input.slots.resize(48);
  input.kindTotals[0] = 7;
  input.periodSeconds = 0;
  const std::vector<std::string> lines = DrawGraphic(input);
  // Row 13 shows the busy time: 7 seconds of a period of 0.
  EXPECT_NE(lines[3 + 16 - 13].find("(100%)"), std::string::npos) << lines[3 + 16 - 13];
}

// Long periods (multiline mode multiplies the period by the sections) keep
// the legend box in shape: 100 days fill the duration column, 1098 days give
// up the blank before the hour.
TEST(GraphicDrawTest, LongPeriodsKeepTheLegendBox) {
  test::ChartFixture fixture;
  for (bool wide : {false, true}) {
    for (int64_t days : {int64_t{100}, int64_t{1098}}) {
      GraphicInput input;
      input.wide = wide;
      input.labels = MakeGraphicLabels(fixture.tc.ctx.catalogue, "");
      input.slots.resize(wide ? 72 : 48);
      input.periodSeconds = days * 86400 + 3600;
      const std::vector<std::string> lines = DrawGraphic(input);
      const std::string expected = days == 100 ? "100/ 1:00:00 (100%)" : "1098/1:00:00 (100%)";
      const std::size_t legendLine = wide ? 3 + 20 + 4 : 3 + 1;
      EXPECT_NE(lines[legendLine].find(expected), std::string::npos) << lines[legendLine];
      // Chart rows with the axis, and in wide mode the legend box below the
      // hour labels, fill the whole width.
      const std::size_t height = wide ? 20 : 16;
      for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        const bool box = wide && i >= 3 + height + 3;
        if (i <= 3 + height || box) {
          EXPECT_EQ(lines[i].size(), wide ? 78u : 77u) << wide << " " << i;
        }
      }
    }
  }
}

// Counters at their limits, odd start hours and empty labels change what is
// drawn, never the shape of the picture.
TEST(GraphicDrawTest, ExtremeInputsKeepTheLayout) {
  MessageCatalogue emptyCatalogue;
  for (bool wide : {false, true}) {
    for (int startHour : {-5, 0, 23, 99}) {
      GraphicInput input;
      input.wide = wide;
      input.startHour = startHour;
      input.labels = MakeGraphicLabels(emptyCatalogue, std::string(20, '*'));
      input.slots.assign(wide ? 72 : 48, {UINT32_MAX, UINT32_MAX, 0, 0, 0, UINT32_MAX});
      input.kindTotals.fill(UINT32_MAX);
      input.periodSeconds = 1;
      input.days = 0;
      const std::vector<std::string> lines = DrawGraphic(input);
      ASSERT_EQ(lines.size(), wide ? 36u : 22u);
      const std::size_t height = wide ? 20 : 16;
      for (std::size_t i = 3; i <= 3 + height; ++i) {
        EXPECT_EQ(lines[i].size(), wide ? 78u : 77u) << wide << " " << startHour << " " << i;
      }
      EXPECT_EQ(lines[3].substr(6, 3), "***");  // every column full
    }
  }
}

}  // namespace
}  // namespace qorva
