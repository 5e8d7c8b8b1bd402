#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report_step.h"
#include "logs/paged_store.h"
#include "reports/reports.h"
#include "core/text_forms.h"
#include "reports/top_lists.h"
#include "reports/total_fixture.h"

namespace qorva {
namespace {

using test::ReportSection;

NodeSummary Node(FtnAddress address, int64_t received, int64_t sent, int32_t online, int32_t duration) {
  NodeSummary n;
  n.address = address;
  n.received = received;
  n.sent = sent;
  n.online = online;
  n.duration = duration;
  n.outCalls = 1;
  n.sessions = 1;
  n.sessionFlags = kSuccess;
  return n;
}

// The node summaries of the section, ranked as the metrics pass ranks them
// under the section's settings.
void PutSummaries(ReportSection& section, const std::vector<NodeSummary>& nodes) {
  section.ctx.reports.metrics.nodes = nodes;
  RankNodes(section.ctx.reports.metrics, section.ctx.config);
}

std::vector<uint32_t> Speeds(const TopList& list) {
  std::vector<uint32_t> speeds;
  for (int i = 0; i < list.count; ++i) speeds.push_back(list.entries[static_cast<std::size_t>(i)].speed);
  return speeds;
}

TEST(TopListTest, KeepsTheTenBestInOrder) {
  TopList highest, lowest;
  for (uint32_t v = 1; v <= 11; ++v) {
    InsertTopHighest(highest, FtnAddress{2, 1, static_cast<int16_t>(v), 0}, v);
    InsertTopLowest(lowest, FtnAddress{2, 1, static_cast<int16_t>(v), 0}, v);
  }
  EXPECT_EQ(Speeds(highest), (std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_EQ(Speeds(lowest), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(highest.entries[0].node, 11);
  EXPECT_EQ(lowest.entries[9].node, 10);
}

TEST(TopListTest, TiesStayInTheOrderTheyCame) {
  TopList list;
  InsertTopHighest(list, FtnAddress{2, 1, 1, 0}, 500);
  InsertTopHighest(list, FtnAddress{2, 1, 2, 0}, 500);
  InsertTopHighest(list, FtnAddress{2, 1, 3, 0}, 700);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.entries[0].node, 3);
  EXPECT_EQ(list.entries[1].node, 1);
  EXPECT_EQ(list.entries[2].node, 2);
}

TEST(TopListTest, ExtremeSpeedsAreKeptWithTheirNode) {
  // The speeds that no entry can beat (0 kept highest, the largest kept lowest)
  // still enter a list that has room, with their address.
  TopList highest, lowest;
  InsertTopHighest(highest, FtnAddress{2, 1, 1, 0}, 0);
  InsertTopLowest(lowest, FtnAddress{2, 1, 2, 0}, 0xFFFFFFFFu);
  ASSERT_EQ(highest.count, 1);
  EXPECT_EQ(highest.entries[0].node, 1);
  ASSERT_EQ(lowest.count, 1);
  EXPECT_EQ(lowest.entries[0].node, 2);
}

TEST(SummaryReportTest, NodeLinesTotalsAndTables) {
  ReportSection section;
  section.ctx.config.settings.statistics.summary = true;
  section.Template("STA.TPL",
                   "%print\n@Date\n%body.div\nnot used\n%body\n"
                   "@IsProtected@IsSuccess|@Address|@InCalls|@OutCalls|@Sessions|@Online|@MinCPS|@MaxCPS|@AvgCPS|"
                   "@Received|@Sent\n%print\n"
                   "@TStations|@TInCalls|@TOutCalls|@TSessions|@TOnline|@TMinCPS|@TMaxCPS|@TAvgCPS|@TReceived|@TSent\n"
                   "%end\n");
  section.ctx.reports.metrics.firstPeriodText = "01/02 10:00:00";
  section.ctx.reports.metrics.lastPeriodText = "02/02 11:00:00";
  NodeSummary empty = Node(FtnAddress{}, 0, 0, 0, 60);
  empty.sessionFlags = 0;
  // Average 999.5, cut to 999, shown as the node's maximum 900: an average
  // never passes the fastest file.
  NodeSummary fast = Node(FtnAddress{2, 5020, 1, 0}, 1000, 999, 2, 100);
  fast.inCalls = 2;
  fast.sessions = 3;
  fast.sessionFlags = kProtected | kBadPassword | kSuccess;
  fast.minCps = 50;
  fast.maxCps = 900;
  NodeSummary noSpeeds = Node(FtnAddress{2, 5020, 2, 0}, 507, 0, 10, 10);  // traffic, no file speeds
  noSpeeds.sessionFlags = kProtected;
  NodeSummary noTime = Node(FtnAddress{2, 5020, 3, 0}, 0, 0, 0, 0);
  noTime.sessions = 0;
  noTime.sessionFlags = 0;
  PutSummaries(section, {empty, fast, noSpeeds, noTime});
  RunReport(section.ctx, SummaryReport);

  const std::string& none = section.ctx.catalogue.Text(1);
  EXPECT_EQ(section.Report('a'),
            "(01/02 10:00:00 - 02/02 11:00:00)\n"
            " \x10|" + none + "|0|1|1|    0:01:00|    |    |    ||\n"
            "?\xFA|2:5020/1|2|1|3|    0:01:40|  50| 900| 900|1,000 |999 \n"
            "*\x10|2:5020/2|0|1|1|    0:00:10|   -|   -|  50|507 |0 \n"
            "  |2:5020/3|0|1|0|-------|    |    |    ||\n"
            // The total average is rounded: 2506 / 12 = 208.8.
            "4|2|4|5|    0:02:50|  50| 900| 209|1,507 |999 \n");

  const ReportsState& reports = section.ctx.reports;
  ASSERT_EQ(reports.metrics.cpsTable.size(), 2u);  // 2:5020/3 has no speed at all
  EXPECT_EQ(reports.metrics.cpsTable[0].node, 1);
  EXPECT_EQ(reports.metrics.cpsTable[0].avg, 900);
  EXPECT_EQ(reports.metrics.cpsTable[0].max, 900);
  EXPECT_EQ(reports.metrics.cpsTable[0].min, 50);
  EXPECT_EQ(reports.metrics.cpsTable[1].node, 2);
  EXPECT_EQ(reports.metrics.cpsTable[1].avg, 50);
  EXPECT_EQ(reports.metrics.cpsTable[1].min, kNoSpeed);
  EXPECT_EQ(Speeds(reports.metrics.topAvgMax), (std::vector<uint32_t>{900, 50}));
  EXPECT_EQ(Speeds(reports.metrics.topAvgMin), (std::vector<uint32_t>{50, 900}));
  EXPECT_EQ(Speeds(reports.metrics.topMax), (std::vector<uint32_t>{900}));
  EXPECT_EQ(Speeds(reports.metrics.topMin), (std::vector<uint32_t>{50}));
  EXPECT_EQ(reports.metrics.summaryDuration, 170);
}

// A session within one second has a duration of 0: its node still shows
// its bytes, speeds and success mark, and the second on line its speed is
// measured over, so the rows add up to the totals. Damaged records with negative byte sums never give a
// negative speed.
TEST(SummaryReportTest, ShortSessionsShowTheirTrafficAndDamagedSumsNoSpeed) {
  ReportSection section;
  section.ctx.config.settings.statistics.summary = true;
  section.Template("STA.TPL",
                   "%body\n@IsSuccess|@Online|@Received|@Sent|@MinCPS|@MaxCPS|@AvgCPS\n%print\n"
                   "@TReceived|@TSent|@TAvgCPS\n%end\n");
  NodeSummary quick = Node(FtnAddress{2, 5021, 7, 0}, 5400, 0, 0, 0);
  quick.minCps = 5400;
  quick.maxCps = 70000;
  NodeSummary damaged = Node(FtnAddress{2, 5021, 8, 0}, -9000, 100, 10, 10);
  PutSummaries(section, {quick, damaged});
  RunReport(section.ctx, SummaryReport);
  EXPECT_EQ(section.Report('a'),
            "\xFA|    0:00:01|5,400 |0 |5400| 68K|5400\n"
            "\xFA|    0:00:10|0 |100 |   -|   -|   -\n"
            "0 |100 |   -\n");
}

TEST(SummaryReportTest, HiddenNodesLeaveTheListAndTheTotals) {
  struct Case {
    const char* name;
    bool hidefailures, hideexternals, protect;
    const char* expected;
  } cases[] = {
      {"all", false, false, false, "X \nN \n*\n3\n"},
      {"hidefailures", true, false, false, "X \n*\n2\n"},
      {"hideexternals", false, true, false, "N \n*\n2\n"},
      {"protected", false, false, true, "X*\nN*\n*\n3\n"},
  };
  for (const Case& c : cases) {
    ReportSection section;
    SectionSettings& s = section.ctx.config.settings;
    s.statistics.summary = true;
    s.summary.hidefailures = c.hidefailures;
    s.summary.hideexternals = c.hideexternals;
    s.summary.protect = c.protect;
    s.nodes = "2:5020/1";  // the empty address and the externals are always selected
    NodeSummary external = Node(FtnAddress{kZoneExternal, 0, 0, 0}, 0, 0, 0, 5);
    NodeSummary empty = Node(FtnAddress{}, 0, 0, 0, 5);
    NodeSummary listed = Node(FtnAddress{2, 5020, 1, 0}, 10, 0, 1, 1);
    listed.sessionFlags |= kProtected;
    NodeSummary masked = Node(FtnAddress{2, 5020, 2, 0}, 10, 0, 1, 1);
    PutSummaries(section, {external, empty, listed, masked});
    section.Template("STA.TPL", "%body\n@Address@IsProtected\n%print\n@TStations\n%end\n");
    RunReport(section.ctx, SummaryReport);
    std::string report = section.Report('a');
    auto replace = [&report](const std::string& from, const std::string& to) {
      for (std::size_t at; (at = report.find(from)) != std::string::npos;) report.replace(at, from.size(), to);
    };
    replace(section.ctx.catalogue.Text(1), "N");
    replace(section.ctx.catalogue.Text(2), "X");
    replace("2:5020/1", "");
    EXPECT_EQ(report, c.expected) << c.name;
  }
}

TEST(SummaryReportTest, NoSessionsDeletesTheFileAndKeepsTheTables) {
  ReportSection section;
  section.ctx.config.settings.statistics.summary = true;
  section.Template("STA.TPL", "%body\n@Address\n%end\n");
  test::WriteFile(section.dir.path() / "tmail.sta", "old");
  section.ctx.reports.metrics.noSessions = true;
  section.ctx.reports.metrics.cpsTable.push_back(CpsTableEntry{});
  RunReport(section.ctx, SummaryReport);
  EXPECT_FALSE(section.ReportExists('a'));
  EXPECT_EQ(section.ctx.reports.metrics.cpsTable.size(), 1u);
}

// The shipped layout keeps a busy year within 79 columns: counts in the
// K/M/G/T forms, on-line sums of thousands of days to the minute, terabytes
// each way, with a blank between every two values, on the node lines and on
// the totals line; the word after the count of systems agrees with it.
TEST(SummaryReportTest, ShippedTemplateKeepsABusyYearApart) {
  ReportSection section;
  section.UseShippedTemplates();
  section.ctx.config.settings.statistics.summary = true;
  const int64_t tera = int64_t{1} << 40;
  NodeSummary busy = Node(FtnAddress{2, 5020, 1, 0}, 3 * tera, 2 * tera, 1000000, 1500 * 86400 + 3725);
  busy.inCalls = 1234567;
  busy.outCalls = 2345678;
  busy.sessions = 3000000;
  NodeSummary other = Node(FtnAddress{2, 5020, 2, 0}, tera, 0, 1000, 8000 * 86400);
  other.inCalls = 5;
  other.outCalls = 6;
  other.sessions = 7;
  PutSummaries(section, {busy, other});
  RunReport(section.ctx, SummaryReport);
  const std::string report = section.Report('a');
  EXPECT_NE(report.find("2:5020/1           1M   2M   3M 1500d 01:02   3,072G   2,048G"), std::string::npos)
      << report;
  EXPECT_NE(report.find("   2 systems         1M   2M   3M 9500d 01:02   4,096G   2,048G"), std::string::npos)
      << report;
  std::size_t lineStart = 0;
  while (lineStart < report.size()) {
    std::size_t end = report.find('\n', lineStart);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(lineStart, end - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Columns of code page 866: one byte each.
    EXPECT_LE(line.size(), 79u) << line;
    lineStart = end + 1;
  }
}

}  // namespace
}  // namespace qorva
