/*
 * Checks the total report and the per-node summaries made along with it. A test writes a small
 * STT.TPL, adds sessions to the store in the order they would have ended, calls EndScan and then
 * test::WriteTotal, and compares the text of tmail.stt with what is left in ctx.reports.metrics.
 * Settings, template and self-log have to be set before WriteTotal, because the report reads them
 * while it runs, and EndScan has to follow the last Add because it flushes the sessions. Where the
 * order of work matters, the "Making" lines of the self-log show when each summary was created and
 * at which position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/fatal.h"
#include "logs/paged_store.h"
#include "reports/reports.h"
#include "reports/total_fixture.h"

namespace qorva {
namespace {

using test::At;
using test::ReportSection;
using test::Session;

// The fields are zone, net, node and point. A point of 0 is left out of the text, so these print
// as 2:5020/1 and 2:5020/2, and A sorts before B.
const FtnAddress kNodeA{2, 5020, 1, 0};
const FtnAddress kNodeB{2, 5020, 2, 0};

// Returns a copy of the node summaries, which stand in address order. It has something to show
// only after WriteTotal has run.
std::vector<NodeSummary> Summaries(RunContext& ctx) { return ctx.reports.metrics.nodes; }

// The debug level of the self-log, where the "Making" lines go, in the
// section's folder.
void WriteDebugSelfLog(ReportSection& section) {
  section.ctx.selfLog.level = 4;
  section.ctx.selfLog.bound = true;
  // The name is joined without a separator, while the tests read the log as dir.path() /
  // "self.log", so this relies on dir.str() ending in one.
  section.ctx.selfLog.fileName = section.dir.str() + "self.log";
}

TEST(TotalReportTest, DividerBeforeEachDayWithTheDayOfItsFirstSession) {
  ReportSection section;
  // Only the first %body block is a session's line. The second one holds text that must not turn
  // up in the report.
  section.Template("STT.TPL", "%body.div\n== @Date\n%body\n@BTime @Address\n%body\nignored @BTime\n%end\n");
  section.Add(Session(kNodeA, At(2, 1, 10, 0), At(2, 1, 10, 5)));
  section.Add(Session(kNodeB, At(2, 1, 11, 0), At(2, 1, 11, 10)));
  section.Add(Session(kNodeA, At(2, 2, 9, 0), At(2, 2, 9, 1)));
  section.EndScan();
  test::WriteTotal(section.ctx);
  // @Date in the divider carries the time as well, taken from the first session of that day: 10:00
  // on 1 February and 09:00 on 2 February.
  EXPECT_EQ(section.Report('t'),
            "== 01/02 10:00:00\n10:00:00 2:5020/1\n11:00:00 2:5020/2\n"
            "== 02/02 09:00:00\n09:00:00 2:5020/1\n");
  EXPECT_FALSE(section.ctx.reports.metrics.noSessions);
  EXPECT_EQ(section.ctx.reports.metrics.firstPeriodText, "01/02 10:00:00");
  EXPECT_EQ(section.ctx.reports.metrics.lastPeriodText, "02/02 09:01:00");
  // From the first start, 10:00 on 1 February, to the last end, 09:01 on 2 February: 23 hours and
  // one minute, or 82,860 seconds. The idle time between the sessions is included.
  EXPECT_EQ(section.ctx.reports.metrics.periodLength, 23 * 3600 + 60);
}

// Sessions are stored as they ended. One over midnight that ended after a
// session of the next day is listed under its own day, in start order, and
// each day's header is written once; a session of an earlier day that
// ended before the later day began (the next log of a multiline run)
// starts its days anew.
TEST(TotalReportTest, ASessionOverMidnightIsListedUnderTheDayItStarted) {
  // In the first case the third stored session began on 30 June at 23:59:35 but ended after the
  // one of 00:00:05, so the listing moves it up a day. In the last case the June sessions ended
  // before 1 July began, so they stay behind the July one.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> sessions;  // in store order
    const char* report;
  } cases[] = {
      {"one over midnight ending last",
       {{At(6, 30, 10, 0), At(6, 30, 10, 5)},
        {At(7, 1, 0, 0, 5), At(7, 1, 0, 0, 10)},
        {At(6, 30, 23, 59, 35), At(7, 1, 0, 0, 22)},
        {At(7, 1, 9, 0), At(7, 1, 9, 1)}},
       "== 30/06\n10:00:00\n23:59:35\n== 01/07\n00:00:05\n09:00:00\n"},
      {"two over midnight, listed in start order",
       {{At(7, 1, 0, 1), At(7, 1, 0, 2)},
        {At(6, 30, 23, 59), At(7, 1, 0, 3)},
        {At(6, 30, 23, 50), At(7, 1, 0, 4)}},
       "== 30/06\n23:50:00\n23:59:00\n== 01/07\n00:01:00\n"},
      {"a later log of earlier days",
       {{At(7, 1, 10, 0), At(7, 1, 10, 5)},
        {At(6, 28, 10, 0), At(6, 28, 10, 5)},
        {At(6, 29, 10, 0), At(6, 29, 10, 5)}},
       "== 01/07\n10:00:00\n== 28/06\n10:00:00\n== 29/06\n10:00:00\n"},
  };
  for (const Case& c : cases) {
    ReportSection section;
    section.Template("STT.TPL", "%body.div\n== @Date\n%body\n@BTime\n%end\n");
    for (const auto& [start, end] : c.sessions) section.Add(Session(kNodeA, start, end));
    section.EndScan();
    test::WriteTotal(section.ctx);
    std::string report = section.Report('t');
    // The header shows the day and its first session's time: the day alone is compared.
    for (std::size_t at = report.find("== "); at != std::string::npos; at = report.find("== ", at + 1)) {
      // "== 01/07" is 8 characters long and the time with its leading space is 9, so this leaves
      // the bare day in the header.
      report.erase(at + 8, 9);
    }
    EXPECT_EQ(report, c.report) << c.what;
  }
}

// A session over midnight stored after a session of the next day is listed
// before it: what goes by the listing order follows the listing, not the
// store. The node shows the sysop and mailer of its last session listed,
// the summaries are made in listing order, and the period runs from the
// first session listed to the end of the last one listed.
TEST(TotalReportTest, WhatGoesByTheListingOrderFollowsItNotTheStore) {
  // In stored order: the next day's session ended first.
  SessionRecord nextDay = Session(kNodeA, At(2, 2, 0, 1), At(2, 2, 0, 2));
  nextDay.sysop = "Anna";
  nextDay.mailer = "binkd/1.1";
  SessionRecord overMidnight = Session(kNodeA, At(2, 1, 23, 59), At(2, 2, 0, 3));
  overMidnight.sysop = "Anna (old)";
  overMidnight.mailer = "binkd/1.0";
  const SessionRecord otherNode = Session(kNodeB, At(2, 1, 23, 58), At(2, 2, 0, 4));
  ReportSection section;
  section.ctx.config.settings.statistics.sysop = true;
  WriteDebugSelfLog(section);
  section.Template("STT.TPL", "%body\n@BTime @Address\n%end\n");
  // Stored by end time, 00:02, 00:03 and 00:04, which is exactly the reverse of the order of their
  // starts. A result that followed the store would therefore differ in every check below.
  for (const SessionRecord& s : {nextDay, overMidnight, otherNode}) section.Add(s);
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_EQ(section.Report('t'), "\n23:58:00 2:5020/2\n23:59:00 2:5020/1\n\n00:01:00 2:5020/1\n");
  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), 2u);
  // Node A's session of 00:01 is listed last although it was stored first, so its sysop and mailer
  // replace the "(old)" ones.
  EXPECT_EQ(summaries[0].sysop, "Anna");
  EXPECT_EQ(summaries[0].mailer, "binkd/1.1");
  EXPECT_EQ(section.ctx.reports.metrics.firstPeriodText, "01/02 23:58:00");
  // The end of the last session listed, not the latest end: the other two ran on until 00:03 and
  // 00:04.
  EXPECT_EQ(section.ctx.reports.metrics.lastPeriodText, "02/02 00:02:00");
  const std::string log = test::ReadFile(section.dir.path() / "self.log");
  // Node B is listed first and goes into an empty list at 0; node A then sorts before it and also
  // gets 0. In store order A would come first and B would be logged at position 1.
  EXPECT_NE(log.find("Making 2:5020/2 at pos 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Making 2:5020/1 at pos 0\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Making 2:5020/2 at"), log.find("Making 2:5020/1 at"));
}

// Without a %body.div block there is no header to write, and the first day too begins with an
// empty line.
TEST(TotalReportTest, WithoutDividerAnEmptyLineStartsEachDay) {
  ReportSection section;
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  section.Add(Session(kNodeA, At(2, 1, 10, 0), At(2, 1, 10, 5)));
  section.Add(Session(kNodeA, At(2, 2, 10, 0), At(2, 2, 10, 5)));
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_EQ(section.Report('t'), "\n10:00:00\n\n10:00:00\n");
}

TEST(TotalReportTest, SessionColumns) {
  ReportSection section;
  section.Template("STT.TPL",
                   "%body\n[@IsSuccess|@Direction|@IsProtected|@IsListed|@Protocol|@IsExtFreq|@Address|"
                   "@Online|@Received|@Sent|@CPS|@Speed]\n%end\n");
  // The rate adds both directions: (123,456 + 1,234) / 100 seconds is 1246.9, cut to 1246.
  SessionRecord in = Session(kNodeA, At(3, 1, 10, 0), At(3, 1, 10, 1, 40));  // 100 seconds
  // Protected and bad password are set together to show that the "?" of the bad password wins over
  // the "*" of a protected session.
  in.flags = kSuccess | kIncoming | kProtected | kBadPassword | kUnlisted | kExtFreq | WithProtocol(0, kProtocolHydra);
  in.received = 123456;
  in.sent = 1234;
  in.speed = kSpeedTcpIp;
  SessionRecord binkp = Session(kNodeB, At(3, 1, 11, 0), At(3, 1, 11, 0));  // 0 seconds: basis 1
  // This replaces the flags set by Session(), including the success bit, so the first column shows
  // the other mark.
  binkp.flags = kBinkp | kProtected;
  binkp.received = 5000;
  binkp.speed = kSpeedBinkp;
  // Lasts 25:01:01, but the column drops whole days and shows 1:01:01.
  SessionRecord external = Session(FtnAddress{kZoneExternal, 0, 0, 0}, At(3, 1, 12, 0), At(3, 2, 13, 1, 1));
  // An external run shows no traffic: both byte columns stay empty and the rate is blank, even
  // with bytes in the record.
  external.received = 999;
  external.speed = kSpeedUnreadable;
  section.Add(in);
  section.Add(binkp);
  section.Add(external);
  section.EndScan();
  test::WriteTotal(section.ctx);
  const std::string& runs = section.ctx.catalogue.Text(2);
  EXPECT_EQ(section.Report('t'),
            "\n"
            "[\xFA|i|?|U|H|f|2:5020/1| 0:01:40|123,456 |1,234 |1246|tcpip]\n"
            "[\x10|o|*| |B| |2:5020/2| 0:00:00|5,000 |0 |5000|binkp]\n"
            "[\xFA|o| | | | |" + runs + "| 1:01:01|||    |??? ]\n");
}

TEST(TotalReportTest, HideDetailsListsNoEmptyAddressButCountsIt) {
  ReportSection section;
  section.ctx.config.settings.total.hidedetails = true;
  section.Template("STT.TPL", "%body\n@Address\n%end\n");
  section.Add(Session(FtnAddress{}, At(2, 1, 10, 0), At(2, 1, 10, 5)));
  section.Add(Session(kNodeA, At(2, 1, 11, 0), At(2, 1, 11, 5)));
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_EQ(section.Report('t'), "\n2:5020/1\n");
  // The session left out of the listing still gets a summary under the empty address, which sorts
  // before node A.
  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].address, FtnAddress{});
  EXPECT_EQ(summaries[0].sessions, 1);
}

TEST(TotalReportTest, SummariesInAddressOrderWithTheirSums) {
  ReportSection section;
  section.ctx.config.settings.statistics.sysop = true;
  WriteDebugSelfLog(section);
  section.Template("STT.TPL", "%body\n@Address\n%end\n");
  SessionRecord b1 = Session(kNodeB, At(2, 1, 10, 0), At(2, 1, 10, 10));
  b1.received = 1000;
  b1.sent = 10;
  b1.minCps = 500;
  b1.maxCps = 900;
  b1.sysop = "Bob";
  b1.mailer = "binkd";
  b1.flags = kSuccess | kIncoming | kProtected;
  SessionRecord noConnect = Session(kNodeB, At(2, 1, 11, 0), At(2, 1, 11, 1));
  // Speed 0 marks a call that never connected. The bytes and the ExtFreq flag set below must not
  // reach node B's summary.
  noConnect.speed = 0;
  noConnect.received = 77;
  noConnect.flags = kExtFreq;
  SessionRecord a1 = Session(kNodeA, At(2, 1, 12, 0), At(2, 1, 12, 2));
  a1.minCps = -1;
  a1.flags = kExtFreq;
  SessionRecord point = Session(FtnAddress{2, 5020, 1, 3}, At(2, 1, 13, 0), At(2, 1, 13, 1));
  // The net, node and point are given values on purpose: the summary is expected under the zone
  // alone, with the rest zeroed.
  SessionRecord human = Session(FtnAddress{kZoneHuman, 5, 6, 7}, At(2, 1, 14, 0), At(2, 1, 14, 1));
  for (const SessionRecord& s : {b1, noConnect, a1, point, human}) section.Add(s);
  section.EndScan();
  test::WriteTotal(section.ctx);

  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), 4u);
  EXPECT_EQ(summaries[0].address, (FtnAddress{kZoneHuman, 0, 0, 0}));
  EXPECT_EQ(summaries[1].address, kNodeA);
  EXPECT_EQ(summaries[2].address, (FtnAddress{2, 5020, 1, 3}));
  EXPECT_EQ(summaries[3].address, kNodeB);

  const NodeSummary& a = summaries[1];
  EXPECT_EQ(a.minCps, -1);
  EXPECT_EQ(a.sessions, 1);
  EXPECT_EQ(a.sessionFlags, 8);  // ExtFreq moved to bit 3
  EXPECT_EQ(a.outCalls, 1);

  // The call without a connection adds a call, nothing else.
  const NodeSummary& b = summaries[3];
  EXPECT_EQ(b.inCalls, 1);
  // The failed call has no incoming flag, so it counts as outgoing, while sessions stays at 1.
  EXPECT_EQ(b.outCalls, 1);
  EXPECT_EQ(b.sessions, 1);
  EXPECT_EQ(b.sessionFlags, kProtected | kSuccess);
  EXPECT_EQ(b.received, 1000);
  EXPECT_EQ(b.sent, 10);
  // Only the ten minutes of the connected session; the 60 seconds of the failed call would make it
  // 660.
  EXPECT_EQ(b.duration, 600);
  EXPECT_EQ(b.online, 600);
  EXPECT_EQ(b.minCps, 500);
  EXPECT_EQ(b.maxCps, 900);
  EXPECT_EQ(b.sysop, "Bob");
  EXPECT_EQ(b.mailer, "binkd");

  // The human caller counts its time but no traffic.
  EXPECT_EQ(summaries[0].duration, 60);
  EXPECT_EQ(summaries[0].online, 0);

  const std::string log = test::ReadFile(section.dir.path() / "self.log");
  const std::string human3 = section.ctx.catalogue.Text(3);
  // The positions follow the order of the sessions: B enters an empty list at 0, A goes before it
  // at 0, the point 1.3 goes between them at 1, and the human caller goes in front of all at 0.
  EXPECT_NE(log.find("Making 2:5020/2 at pos 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Making 2:5020/1 at pos 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Making 2:5020/1.3 at pos 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Making " + human3 + " at pos 0\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Making 2:5020/1 at"), log.find("Making 2:5020/1.3 at"));
}

TEST(TotalReportTest, MakingLinesGiveThePositionOfEachNewSummary) {
  // Nodes met in a scrambled order: each new summary is logged with the
  // number of summaries that sort before it at that moment.
  ReportSection section;
  WriteDebugSelfLog(section);
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  std::vector<FtnAddress> sorted;
  std::string expected;
  // The multipliers share no factor with 11, 7 and 3, so an address would repeat only after 11 * 7
  // * 3 = 231 steps. The 200 sessions thus meet 200 different nodes.
  for (int i = 0; i < 200; ++i) {
    const FtnAddress node{2, static_cast<int16_t>(5000 + (i * 37) % 11), static_cast<int16_t>((i * 53) % 7),
                          static_cast<int16_t>((i * 29) % 3)};
    // One minute apart, the starts run from 10:00 to 13:19 on a single day, so the listing order
    // is the order of this loop.
    section.Add(Session(node, At(2, 1, 10, 0) + i * 60, At(2, 1, 10, 0) + i * 60 + 30));
    // The index found is the number of known addresses that sort before the node, which is the
    // position the log should give. Inserting at that place keeps the list sorted for the next
    // search.
    auto at = std::lower_bound(sorted.begin(), sorted.end(), node, [](const FtnAddress& a, const FtnAddress& b) {
      return CompareAddresses(a, b) < 0;
    });
    // A known node makes no new summary and so no log line. The present numbers never repeat a
    // node; the check matters once the loop goes past 231.
    if (at != sorted.end() && *at == node) continue;
    expected += "Making " + AddressText(section.ctx, node, false, false) + " at pos " +
                std::to_string(at - sorted.begin()) + "\n";
    sorted.insert(at, node);
  }
  section.EndScan();
  test::WriteTotal(section.ctx);
  std::string made;
  std::istringstream log(test::ReadFile(section.dir.path() / "self.log"));
  for (std::string line; std::getline(log, line);) {
    const std::size_t at = line.find("Making ");
    // Keeps the line from "Making " on, so whatever the log puts in front of it does not affect
    // the comparison.
    if (at != std::string::npos) made += line.substr(at) + "\n";
  }
  EXPECT_EQ(made, expected);
  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(summaries[i].address, sorted[i]) << i;
}

// A busy node passes the 16-bit counts, and its rates beyond 65 535 B/s
// keep their lowest and highest value whatever the order of its sessions.
TEST(TotalReportTest, CountsAndRatesGoPastSixteenBits) {
  ReportSection section;
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  SessionRecord s = Session(kNodeA, At(2, 1, 10, 0), At(2, 1, 10, 0, 5));
  s.flags = kIncoming | kSuccess;
  s.minCps = 40000;
  s.maxCps = 70000;
  // Takes the count past 32,767, the largest signed 16-bit value.
  for (int i = 0; i < 33000; ++i) section.Add(s);
  SessionRecord slow = s;
  // Added after the fast sessions, this one has to lower the minimum to 35,000 while its maximum
  // of 60,000 leaves the 70,000 alone.
  slow.minCps = 35000;
  slow.maxCps = 60000;
  section.Add(slow);
  SessionRecord none = s;  // no completed file: its marks never win
  // kNoMinCps and 0 stand for no rate at all. The session still counts, which makes 33,000 + 2
  // sessions, but neither value may replace a real one.
  none.minCps = kNoMinCps;
  none.maxCps = 0;
  section.Add(none);
  section.EndScan();
  test::WriteTotal(section.ctx);
  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].sessions, 33002);
  EXPECT_EQ(summaries[0].sessionFlags, kSuccess);
  EXPECT_EQ(summaries[0].inCalls, 33002);
  EXPECT_EQ(summaries[0].duration, 33002 * 5);
  EXPECT_EQ(summaries[0].minCps, 35000);
  EXPECT_EQ(summaries[0].maxCps, 70000);
}

// Sessions whose times lie years apart (a damaged log) leave the node's time
// sums at their largest value rather than wrapped round below zero.
TEST(TotalReportTest, TimeSumsStopAtTheirLargestValue) {
  ReportSection section;
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  const int32_t start = At(2, 1, 10, 0);
  // Added as unsigned because signed overflow is undefined in C++, while the unsigned sum wraps
  // round and gives the same 32-bit pattern.
  SessionRecord s = Session(kNodeA, start, static_cast<int32_t>(static_cast<uint32_t>(start) + 2000000000u));
  s.online = 2000000000;
  section.Add(s);
  // The second copy brings the sum to 4,000,000,000, beyond the 2,147,483,647 an int32_t can hold,
  // so both sums must stop there.
  section.Add(s);
  section.EndScan();
  test::WriteTotal(section.ctx);
  const std::vector<NodeSummary> summaries = Summaries(section.ctx);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].duration, INT32_MAX);
  EXPECT_EQ(summaries[0].online, INT32_MAX);
}

TEST(TotalReportTest, ExternalsMasksAndFake) {
  // `nodes` selects node A only; B is outside the masks, X an external run.
  struct Case {
    // hideexternals alone takes the external run out of the listing and the summaries but leaves
    // its 60 seconds of line use. With fake the line use follows the selection: B's 60 seconds go,
    // and the external run's go too once it is hidden.
    const char* name;
    bool hideexternals;
    bool fake;
    const char* listed;
    int summaries;
    uint32_t externalSeconds;  // line use of external runs
    uint32_t outgoingSeconds;  // line use of A and B
  } cases[] = {
      {"plain", false, false, "\nA\nX\n", 2, 60, 120},
      {"hideexternals", true, false, "\nA\n", 1, 60, 120},
      {"fake", false, true, "\nA\nX\n", 2, 60, 60},
      {"fake and hideexternals", true, true, "\nA\n", 1, 0, 60},
  };
  for (const Case& c : cases) {
    ReportSection section;
    SectionSettings& s = section.ctx.config.settings;
    s.nodes = "2:5020/1";
    s.total.hideexternals = c.hideexternals;
    s.graphic.fake = c.fake;
    section.Template("STT.TPL", "%body\n@Address\n%end\n");
    section.Add(Session(kNodeA, At(2, 1, 10, 0), At(2, 1, 10, 1)));
    section.Add(Session(kNodeB, At(2, 1, 11, 0), At(2, 1, 11, 1)));
    section.Add(Session(FtnAddress{kZoneExternal, 0, 0, 0}, At(2, 1, 12, 0), At(2, 1, 12, 1)));
    section.EndScan();
    test::WriteTotal(section.ctx);
    std::string report = section.Report('t');
    const std::string& runs = section.ctx.catalogue.Text(2);
    // Replacing until nothing is found ends because "X" does not contain the text searched for.
    // The same holds for "A" below; a listed node B would keep its full address and fail the
    // comparison.
    for (std::size_t at; (at = report.find(runs)) != std::string::npos;) report.replace(at, runs.size(), "X");
    for (std::size_t at; (at = report.find("2:5020/1")) != std::string::npos;) report.replace(at, 8, "A");
    EXPECT_EQ(report, c.listed) << c.name;
    EXPECT_EQ(static_cast<int>(section.ctx.reports.metrics.nodes.size()), c.summaries) << c.name;
    EXPECT_EQ(section.ctx.reports.metrics.lineUse.totals[kLineExternal - 1], c.externalSeconds) << c.name;
    EXPECT_EQ(section.ctx.reports.metrics.lineUse.totals[kLineOutgoing - 1], c.outgoingSeconds) << c.name;
  }
}

TEST(TotalReportTest, NoSessionsDeletesTheReportAndCountsTheSection) {
  ReportSection section;
  // The heading of the %print block needs no session, so there is text to write, and still no
  // report file may remain.
  section.Template("STT.TPL", "%print\nhead\n%body\n@BTime\n%end\n");
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_FALSE(section.ReportExists('t'));
  EXPECT_TRUE(section.ctx.reports.metrics.noSessions);
  EXPECT_EQ(section.ctx.run.discardedSections, 1);
  // With no session to take the period from, the texts give the bounds of the whole year.
  EXPECT_EQ(section.ctx.reports.metrics.firstPeriodText, "01/01 00:00:00");
  EXPECT_EQ(section.ctx.reports.metrics.lastPeriodText, "31/12 23:59:59");
}

TEST(TotalReportTest, SessionsOutsideThePeriodAreSkipped) {
  ReportSection section;
  SectionSettings& s = section.ctx.config.settings;
  // The hours limit each day, not just the first and the last: the session of 3 February at 07:00
  // lies between the two dates but before 08:00, and is skipped.
  s.periodStart = test::At(2, 1, 8, 0);
  s.periodEnd = test::At(2, 28, 20, 0);
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  section.Add(Session(kNodeA, At(1, 31, 10, 0), At(1, 31, 10, 5)));
  section.Add(Session(kNodeA, At(2, 3, 7, 0), At(2, 3, 7, 5)));
  section.Add(Session(kNodeA, At(2, 3, 10, 0), At(2, 3, 10, 5)));
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_EQ(section.Report('t'), "\n10:00:00\n");
  EXPECT_FALSE(section.ctx.reports.metrics.noSessions);
  // Only the five minutes of the one session listed, not the four weeks of the period set.
  EXPECT_EQ(section.ctx.reports.metrics.periodLength, 300);
}

TEST(TotalReportTest, SettingsGetTheReportPeriod) {
  ReportSection section;
  // In a setting, @date becomes the whole period, first start and last end joined by " - ".
  // WriteTotal expands it after the report, since the period is known only then.
  section.ctx.config.settings.subj = "Stats @date";
  section.Template("STT.TPL", "%body\n@BTime\n%end\n");
  section.Add(Session(kNodeA, At(2, 1, 10, 0), At(2, 1, 10, 5)));
  section.EndScan();
  test::WriteTotal(section.ctx);
  EXPECT_EQ(section.ctx.config.settings.subj, "Stats 01/02 10:00:00 - 01/02 10:05:00");
}

TEST(TotalReportTest, MissingTemplateEndsTheRunWithCode2) {
  ReportSection section;
  // No template is written here. The store is empty as well, which shows that the template is
  // required even when there is nothing to list.
  section.EndScan();
  test::ExpectMissingTemplate(section, TotalReport);
}

}  // namespace
}  // namespace qorva
