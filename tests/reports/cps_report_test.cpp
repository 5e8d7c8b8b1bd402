#include "app/report_step.h"
#include "reports/cps_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/section_settings.h"
#include "reports/chart_fixture.h"
#include "reports/chart_text.h"
#include "reports/reports.h"
#include "core/text_forms.h"

namespace qorva {
namespace {

CpsTableEntry Entry(int16_t node, uint32_t avg, uint32_t max = 0, uint32_t min = kNoSpeed) {
  CpsTableEntry entry;
  entry.zone = 2;
  entry.net = 5020;
  entry.node = node;
  entry.avg = avg;
  entry.max = max;
  entry.min = min;
  return entry;
}

std::vector<int> Nodes(const std::vector<CpsTableEntry>& entries) {
  std::vector<int> nodes;
  for (const CpsTableEntry& entry : entries) nodes.push_back(entry.node);
  return nodes;
}

// 100, 200 and 5000: the average is 1766, so 5000 is too fast to set the
// scale; 100 and 200 are below 250; the scale stays 250 with steps of 50.
TEST(CpsScaleTest, FollowsTheFastestSystemUpToTwiceTheAverage) {
  const std::string full(40, kDefaultBarChar);
  struct Case {
    std::vector<uint32_t> speeds;
    uint32_t top;
    uint32_t step;
    std::vector<std::string> bars;
  } cases[] = {
      {{100, 200, 5000},
       250,
       50,
       {std::string(20, kDefaultBarChar) + std::string(20, ' '), full, full.substr(0, 39) + ">"}},
      {{1000}, 1000, 250, {full}},
      {{100}, 250, 50, {std::string(20, kDefaultBarChar) + std::string(20, ' ')}},
      {{0}, 250, 50, {std::string(40, ' ')}},
  };
  for (const Case& c : cases) {
    std::vector<CpsTableEntry> entries;
    for (uint32_t speed : c.speeds) entries.push_back(Entry(1, speed));
    const CpsScale scale = ScaleCpsChart(entries, 0);
    EXPECT_EQ(scale.top, c.top);
    EXPECT_EQ(scale.step, c.step);
    for (std::size_t i = 0; i < c.speeds.size(); ++i) {
      EXPECT_EQ(BarText(CpsBarLength(c.speeds[i], scale), kDefaultBarChar), c.bars[i]) << c.speeds[i];
    }
  }
}

TEST(CpsScaleTest, ScaleMarksInShortNumbers) {
  EXPECT_EQ(CpsScaleText({250, 50}), "        50       100       150       200");
  EXPECT_EQ(CpsScaleText({4000, 3000}), "      3000      6000      9000       12k");
  EXPECT_EQ(ShortNumberText(9999), "9999");
  EXPECT_EQ(ShortNumberText(10000), "10k");
  EXPECT_EQ(ShortNumberText(12345678), "12m");
}

// Equal speeds keep their table order; `reverse` turns the whole order round.
TEST(CpsOrderTest, DescendingWithTiesInTableOrder) {
  struct Case {
    bool reverse;
    bool addr;
    std::vector<int> nodes;
  } cases[] = {
      {false, false, {3, 1, 2}},
      {true, false, {2, 1, 3}},
      {false, true, {1, 2, 3}},
      {true, true, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<CpsTableEntry> entries = {Entry(1, 100), Entry(2, 100), Entry(3, 200)};
    CpsOptions options;
    options.reverse = c.reverse;
    options.addr = c.addr;
    OrderCpsChart(entries, options);
    EXPECT_EQ(Nodes(entries), c.nodes) << c.reverse << c.addr;
  }
}

// By minimum, a system without a completed file (no value) sorts as the
// fastest; afterwards its minimum counts as 0 for the bar and the text.
TEST(CpsOrderTest, MinimumWithoutValueSortsFirstThenCountsAsZero) {
  std::vector<CpsTableEntry> entries = {Entry(1, 0, 0, 300), Entry(2, 0, 0, kNoSpeed), Entry(3, 0, 0, 400)};
  CpsOptions options;
  options.mode = 2;
  OrderCpsChart(entries, options);
  EXPECT_EQ(Nodes(entries), (std::vector<int>{2, 3, 1}));
  ScaleCpsChart(entries, 2);
  EXPECT_EQ(entries[0].min, 0);
}

// Speeds of 65 536 B/s and more rank and show by their whole value; a
// chart by minimum keeps the scale it had while the no-value mark was 65535.
TEST(CpsOrderTest, SpeedsBeyondSixteenBitsRankWhole) {
  std::vector<CpsTableEntry> entries = {Entry(1, 17000), Entry(2, 70000), Entry(3, 1000000)};
  OrderCpsChart(entries, CpsOptions{});
  EXPECT_EQ(Nodes(entries), (std::vector<int>{3, 2, 1}));
  std::vector<CpsTableEntry> mins = {Entry(1, 0, 0, 300), Entry(2, 0, 0, kNoSpeed), Entry(3, 0, 0, 400)};
  const CpsScale scale = ScaleCpsChart(mins, 2);  // (65535 + 700) / 3 * 2 = 44156: top follows 400
  EXPECT_EQ(scale.top, 400u);
}

TEST(LineNumberTextTest, PointUpToNinetyNine) {
  EXPECT_EQ(LineNumberText(1), "1.");
  EXPECT_EQ(LineNumberText(99), "99.");
  EXPECT_EQ(LineNumberText(100), "100");
}

class CpsReportTest : public ::testing::Test, public test::ChartFixture {
 protected:
  CpsReportTest() {
    tc.ctx.config.settings.statistics.cps = true;
    StoreMacro(tc.ctx.reports.runMacros, nullptr, "Date", "(01/02 08:00:00 - 02/02 07:59:59)");
  }
  void SetTable(const std::vector<CpsTableEntry>& entries) { tc.ctx.reports.metrics.cpsTable = entries; }
  static void Fill(TopList& list, std::initializer_list<uint32_t> speeds) {
    list.count = 0;
    for (uint32_t speed : speeds) {
      const auto node = static_cast<int16_t>(101 + list.count);
      list.entries[static_cast<std::size_t>(list.count++)] = {2, 5020, node, 0, speed};
    }
  }
};

TEST_F(CpsReportTest, ChartWithTheShippedTemplate) {
  SetTable({Entry(10, 1500, 3100, 900), Entry(11, 12000, 15000, 9000), Entry(12, 2500, 2600, kNoSpeed),
            Entry(13, 300, 350, 250)});
  RunReport(tc.ctx, WriteCpsReport);
  ExpectGolden(Report('c'), "cps/chart.txt");
}

TEST_F(CpsReportTest, ChartByMaximumReversedWithCharsetBar) {
  tc.ctx.config.settings.cps.mode = 1;
  tc.ctx.config.settings.cps.reverse = true;
  tc.ctx.config.settings.charset = "123456#";
  SetTable({Entry(10, 1500, 3100, 900), Entry(11, 1200, 1500, 900), Entry(12, 2500, 2600, kNoSpeed)});
  RunReport(tc.ctx, WriteCpsReport);
  ExpectGolden(Report('c'), "cps/chart_max_reverse.txt");
}

// The head shows the period also when the run-wide values hold another
// Date: the report stores its own.
TEST_F(CpsReportTest, TopListsWithTheShippedTemplate) {
  tc.ctx.config.settings.cps.top = true;
  StoreMacro(tc.ctx.reports.runMacros, nullptr, "Date", "02/02");
  Fill(tc.ctx.reports.metrics.topAvgMax, {9000, 4100, 1200, 600});
  Fill(tc.ctx.reports.metrics.topAvgMin, {600, 1200, 4100, 9000});
  Fill(tc.ctx.reports.metrics.topMax, {15000, 4800, 1500});
  Fill(tc.ctx.reports.metrics.topMin, {250, 900, 3000});
  RunReport(tc.ctx, WriteCpsReport);
  ExpectGolden(Report('c'), "cps/top.txt");
}

// A list with fewer rows empties only its number variable; a divider that
// names that number writes just the rows the list has, while the address
// and speed keep the values of the list's last row.
TEST_F(CpsReportTest, TopDividerSelectsTheRowsOfItsList) {
  tc.ctx.config.settings.cps.top = true;
  tc.ctx.config.settings.templates = work.str();
  test::WriteFile(work.path() / "ST1.TPL",
                  "%body.div\n@MaxNum\n%body\n@MaxNum @MaxCPS @AMaxNum\n"
                  "%body.div\n@AMaxNum\n%body\n@MaxNum|@MaxCPS|@AMaxNum\n%end\n");
  Fill(tc.ctx.reports.metrics.topMax, {3000, 2000, 1000});
  Fill(tc.ctx.reports.metrics.topAvgMax, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  RunReport(tc.ctx, WriteCpsReport);
  EXPECT_EQ(test::ReadFile(Report('c')),
            "1. 3000 1.\n2. 2000 2.\n3. 1000 3.\n"
            "1.|3000|1.\n2.|2000|2.\n3.|1000|3.\n|1000|4.\n|1000|5.\n|1000|6.\n"
            "|1000|7.\n|1000|8.\n|1000|9.\n|1000|10.\n");
}

TEST_F(CpsReportTest, NothingToShowDeletesTheOldReport) {
  struct Case {
    bool top;
    bool noSessions;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const Case& c : cases) {
    test::WriteFile(Report('c'), "old");
    tc.ctx.config.settings.cps.top = c.top;
    tc.ctx.reports.metrics.noSessions = c.noSessions;
    if (c.noSessions) SetTable({Entry(10, 1500)});
    RunReport(tc.ctx, WriteCpsReport);
    EXPECT_FALSE(std::filesystem::exists(Report('c'))) << c.top << c.noSessions;
  }
}

}  // namespace
}  // namespace qorva
