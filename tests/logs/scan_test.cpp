// The scan of a whole log: what is stored and counted, the node test, the
// debug lines, the progress display, and the period test.
#include <gtest/gtest.h>

#include "core/calendar.h"
#include "core/self_log.h"
#include "logs/log_scan.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// Gives a time on the full minute; cases that need seconds add them outside, so 23:59 plus 59 is
// 23:59:59.
int32_t At(int year, int month, int day, int hour, int minute) {
  return DateToSeconds(CalendarRecord{year, month, day, hour, minute, 0});
}

// Days are absolute; the clock window is tested on both ends' times of day.
TEST(InPeriod, DaysAreAbsoluteAndTheClockWindowIsTestedApart) {
  const int32_t yearStart = At(2025, 1, 1, 0, 0);
  const int32_t yearEnd = At(2026, 12, 31, 23, 59) + 59;
  const int32_t night22 = At(2026, 1, 1, 22, 0);
  const int32_t night06 = At(2026, 12, 31, 6, 0);
  struct Case {
    int32_t start, end, begin, finish;
    bool in;
    const char* what;
  } cases[] = {
      {At(2026, 3, 5, 10, 0), At(2026, 3, 5, 11, 0), yearStart, yearEnd, true, "within a day"},
      // A clock window of the whole day admits a session over midnight;
      // narrower windows keep testing both ends' times of day.
      {At(2026, 3, 5, 23, 50), At(2026, 3, 6, 0, 10), yearStart, yearEnd, true, "across midnight"},
      {At(2026, 3, 5, 23, 50), At(2026, 3, 6, 0, 10), night22, night06, true, "across midnight in a night period"},
      {At(2026, 3, 5, 23, 50), At(2026, 3, 6, 0, 10), At(2026, 1, 1, 0, 0), At(2026, 12, 31, 23, 59), false,
       "across midnight, window ending at 23:59:00"},
      {At(2026, 3, 5, 19, 0), At(2026, 3, 5, 20, 30), At(2026, 1, 1, 8, 0), At(2026, 12, 31, 20, 0), false,
       "past the end of a day window"},
      // A period across New Year takes the days of both years, and no
      // others of either.
      {At(2027, 1, 2, 10, 0), At(2027, 1, 2, 10, 5), At(2026, 12, 31, 0, 0), At(2027, 1, 4, 23, 59) + 59, true,
       "after New Year in a period across it"},
      {At(2026, 12, 31, 10, 0), At(2026, 12, 31, 10, 5), At(2026, 12, 31, 0, 0), At(2027, 1, 4, 23, 59) + 59, true,
       "before New Year in a period across it"},
      {At(2026, 1, 2, 10, 0), At(2026, 1, 2, 10, 5), At(2026, 12, 31, 0, 0), At(2027, 1, 4, 23, 59) + 59, false,
       "the same day a year before a period across New Year"},
      {At(2027, 2, 19, 10, 0), At(2027, 2, 19, 10, 5), At(2026, 2, 19, 0, 0), At(2027, 2, 19, 23, 59) + 59, true,
       "the last day of a period of 366 days"},
      {At(2025, 12, 31, 23, 0), At(2026, 1, 1, 1, 0), yearStart, yearEnd, true,
       "across the year's end: in the year it started"},
      // A session over midnight belongs to the day it started on: one day
      // and the next count it exactly once.
      {At(2026, 6, 30, 23, 59) + 35, At(2026, 7, 1, 0, 0) + 22, At(2026, 6, 30, 0, 0), At(2026, 6, 30, 23, 59) + 59,
       true, "over midnight, in the day it started"},
      {At(2026, 6, 30, 23, 59) + 35, At(2026, 7, 1, 0, 0) + 22, At(2026, 7, 1, 0, 0), At(2026, 7, 1, 23, 59) + 59,
       false, "over midnight, not in the next day"},
      {At(2026, 7, 1, 0, 0) + 5, At(2026, 7, 1, 0, 0) + 10, At(2026, 7, 1, 0, 0), At(2026, 7, 1, 23, 59) + 59, true,
       "just after midnight, in the next day"},
      {At(2026, 7, 1, 23, 58), At(2026, 7, 2, 0, 3), At(2026, 6, 30, 0, 0), At(2026, 7, 1, 23, 59) + 59, true,
       "over the last midnight of a longer period"},
      {At(2026, 3, 5, 23, 0), At(2026, 3, 5, 23, 30), night22, night06, true, "late in a night period"},
      {At(2026, 3, 5, 1, 0), At(2026, 3, 5, 1, 30), night22, night06, false, "early in a night period"},
      {At(2026, 3, 5, 10, 0), At(2026, 3, 5, 10, 0), At(2026, 3, 5, 10, 0), At(2026, 3, 5, 10, 0), true,
       "bounds are inclusive"},
      {At(2026, 3, 4, 10, 0), At(2026, 3, 4, 11, 0), At(2026, 3, 5, 0, 0), At(2026, 3, 9, 23, 59), false,
       "a day before the period"},
  };
  for (const auto& c : cases) EXPECT_EQ(InPeriod(c.start, c.end, c.begin, c.finish), c.in) << c.what;
}

// The tests below rely on this log holding ten sessions, four of them in the period from 14:00 on,
// so a session added to it changes their counts.
std::string Fixture() {
  return ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/tmail/sessions.log");
}

TEST(ScanLog, StoresTheSessionsOfThePeriodAndCountsAll) {
  LogsFixture fx;
  fx.ctx().catalogue.entries[13] = "Scanning";
  fx.WriteLog(Fixture());
  ScanLog(fx.ctx());
  EXPECT_EQ(fx.ctx().logs.store.sessionCount, 10);
  EXPECT_EQ(fx.ctx().logs.scan.processedCount, 10);
  EXPECT_EQ(fx.Stored()[1].remote, (FtnAddress{2, 5020, 100, 5}));
  // Four backspaces return to the number's three columns before the percent sign. The w stands
  // there briefly while a page is written, is wiped by backspace, blank, backspace, and 100 is
  // written again. The carriage return then lets the check mark replace the blank between the
  // brackets.
  EXPECT_EQ(fx.tc.Output(), std::string("[ ] Scanning:    %\b\b\b\b100\b\b\bw\b \b100\r[") + kCheckMark + "\n");

  // Only the afternoon.
  LogsFixture later;
  later.ctx().config.settings.periodStart = later.Time("01/01 14:00:00");
  later.WriteLog(Fixture());
  ScanLog(later.ctx());
  EXPECT_EQ(later.ctx().logs.store.sessionCount, 4);
  // Sessions outside the period are left out of the store but still count as processed.
  EXPECT_EQ(later.ctx().logs.scan.processedCount, 10);
}

TEST(ScanLog, EmptyLogShowsZeroThenHundred) {
  LogsFixture fx;
  fx.ctx().catalogue.entries[13] = "Scanning";
  fx.WriteLog("");
  ScanLog(fx.ctx());
  EXPECT_EQ(fx.ctx().logs.store.sessionCount, 0);
  // No session: no page to write either.
  EXPECT_EQ(fx.tc.Output(), std::string("[ ] Scanning:    %\b\b\b\b  0\b\b\b100\r[") + kCheckMark + "\n");
}

TEST(ScanLog, FakeGraphicDropsNodesOutsideTheMasksButKeepsSpecialSessions) {
  LogsFixture fx;
  SectionSettings& s = fx.ctx().config.settings;
  s.nodes = "2:5020/52";
  std::string selfLog = fx.dir.str() + "self.log";
  SelfLogOpen(fx.ctx(), selfLog);
  // At this level the self log receives the "Ses" lines checked at the end.
  fx.ctx().selfLog.level = 4;
  fx.WriteLog(Fixture());

  ScanLog(fx.ctx());  // without fake every session passes
  EXPECT_EQ(fx.ctx().logs.store.sessionCount, 10);

  s.graphic.fake = true;
  // The store still holds the first scan's ten sessions; a fresh one makes the four below the
  // second scan's alone.
  fx.ctx().logs.store.Allocate(WorkFilePlace(fx.ctx().run, fx.ctx().config.settings), fx.ctx().config.settings.statistics.filelist);
  ScanLog(fx.ctx());
  auto stored = fx.Stored();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0].remote, (FtnAddress{2, 5020, 52, 0}));
  // This session has no address and the next two carry special zones; none fits the mask
  // 2:5020/52, yet all three stay.
  EXPECT_EQ(stored[1].remote, (FtnAddress{}));
  EXPECT_EQ(stored[2].remote.zone, kZoneExternal);
  EXPECT_EQ(stored[3].remote.zone, kZoneSysop);
  // Ten, not twenty: each scan counts from zero, and dropped sessions are included.
  EXPECT_EQ(fx.ctx().logs.scan.processedCount, 10);

  std::string log = ReadFile(selfLog);
  EXPECT_NE(log.find("Ses 00000 (14/12 10:00:01 - 14/12 10:01:00) \n"), std::string::npos);
  EXPECT_NE(log.find("Ses 00001 (14/12 11:00:00 - 14/12 11:00:31)-2:5020/100.5\n"), std::string::npos);
}

}  // namespace
}  // namespace qorva::test
