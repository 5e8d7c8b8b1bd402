/*
 * Writes small mailer logs into a temporary directory, sets the clock and checks the byte position
 * at which FindCutPointByDate would cut each log by age. The log lines carry a day and a month but
 * no year, so the clock decides which year a line falls in. One table runs through both date
 * styles, the three kinds of line end and the turn of the year; a second test reads the messages
 * of the search back from the self log.
 */
#include <gtest/gtest.h>

#include "app/run_context.h"
#include "logs/date_search.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestContext;
using test::WriteFile;

struct SearchCase {
  const char* what;
  LocalDateTime today;
  int64_t days;
  std::string log;
  std::string firstKept;  // the line the cut starts at; empty when none qualifies
  // Ignored in rows with an empty firstKept, which leave the loop before this is compared.
  bool binkd;
};

TEST(DateSearch, FindsTheFirstLineOfTheDayInBothStylesAndAcrossTheYearTurn) {
  // The target day is today less the row's days: from 15 January, 5 days back is 10/01 and 20 days
  // back is 26/12 of the year before; from 16 December, 20 days back is 26 November.
  const LocalDateTime jan15{2027, 1, 15, 5, 12, 0, 0, 0};
  const LocalDateTime dec16{2026, 12, 16, 3, 12, 0, 0, 0};
  const SearchCase cases[] = {
      {"November and December lines count as the year before", jan15, 5,
       "start\r\n20/11 10:00:00 a\r\n31/12 23:59:00 b\r\n09/01 10:00:00 c\r\n10/01 00:00:01 d\r\n"
       "14/01 08:00:00 e\r\n",
       "10/01 00:00:01 d", false},
      {"the target day may be missing: the next later day qualifies", jan15, 5,
       "start\n28/12 10:00:00 a\n09/01 10:00:00 b\n12/01 10:00:00 c\n", "12/01 10:00:00 c", false},
      {"BinkD dates, LF line ends", jan15, 5,
       "\n+ 30 Dec 10:00:00 [1] a\n- 09 Jan 10:00:00 [1] b\n? 11 Jan 10:00:00 [1] c\n", "? 11 Jan 10:00:00 [1] c",
       true},
      {"days 0 keeps today's lines only", dec16, 0,
       "x\n15/12 23:59:59 a\n16/12 00:00:00 b\n16/12 03:00:00 c\n", "16/12 00:00:00 b", false},
      {"the first line is never examined", dec16, 1,
       "16/12 00:00:00 first\n16/12 00:00:01 second\n", "16/12 00:00:01 second", false},
      {"lines in no date style are skipped", dec16, 1,
       "x\nab/cd not a date\n\n+\n   \n16/12 01:00:00 kept\n", "16/12 01:00:00 kept", false},
      {"a month name in other case is read as December", dec16, 20,
       "x\n+ 01 jan 10:00:00 [1] read as 1 December\n", "+ 01 jan 10:00:00 [1] read as 1 December", true},
      // The date clock places a January line later than today in the year
      // before, and the lines after it run on into this year.
      {"a later January day of the year before does not qualify for a January target", jan15, 5,
       "x\n20/01 10:00:00 last year\n12/01 10:00:00 this year\n", "12/01 10:00:00 this year", false},
      {"a log across New Year, the target in December", jan15, 20,
       "x\n20/12 10:00:00 a\n26/12 10:00:00 b\n02/01 10:00:00 c\n", "26/12 10:00:00 b", false},
      {"CR alone ends a line too", dec16, 0, "x\r15/12 10:00:00 a\r16/12 10:00:00 b\r", "16/12 10:00:00 b", false},
      {"no qualifying line", dec16, 0, "x\n15/12 10:00:00 a\n", "", false},
      {"an empty log", dec16, 0, "", "", false},
      {"a one-line log", dec16, 0, "16/12 10:00:00 a\n", "", false},
  };
  for (const SearchCase& c : cases) {
    TempDir dir;
    TestContext tc;
    tc.platform.now = c.today;
    const std::string path = dir.str() + "mailer.log";
    WriteFile(path, c.log);
    DateCutPoint r = FindCutPointByDate(tc.ctx, tc.platform.now, path, c.days);
    if (c.firstKept.empty()) {
      EXPECT_EQ(r.offset, 0) << c.what;
      EXPECT_EQ(r.keep, 0) << c.what;
      continue;
    }
    // This finds the first occurrence, so firstKept must not also appear earlier in the row's log.
    const std::size_t start = c.log.find(c.firstKept);
    ASSERT_NE(start, std::string::npos) << c.what;
    EXPECT_EQ(r.lineStart, static_cast<int64_t>(start)) << c.what;
    // The cut starts two bytes before the kept line. With CR LF these are the line end; with LF
    // alone the first of them is the last character of the line before: in the "days 0" row the
    // line starts at 19 and the offset is 17.
    EXPECT_EQ(r.offset, static_cast<int64_t>(start) - 2) << c.what;
    EXPECT_EQ(r.keep, static_cast<int64_t>(c.log.size() - start + 2)) << c.what;
    EXPECT_EQ(r.lastDatesWereBinkdStyle, c.binkd) << c.what;
  }
}

TEST(DateSearch, WritesWhatItLooksForAndWhereItFoundItAndMissingFilesGiveNothing) {
  TempDir dir;
  TestContext tc;
  SelfLogOpen(tc.ctx, dir.str() + "self.log");
  tc.ctx.selfLog.level = 3;
  const std::string path = dir.str() + "t-mail.log";
  WriteFile(path, "x\r\n09/12 10:00:00 a\r\n10/12 10:00:00 b\r\n");
  // Seven days back is 09/12, the second line. It starts at byte 3, behind "x" and CR LF, which
  // gives offset 1.
  DateCutPoint r = FindCutPointByDate(tc.ctx, tc.platform.now, path, 7);
  EXPECT_EQ(r.offset, 1);
  const std::string log = ReadFile(dir.str() + "self.log");
  EXPECT_NE(log.find(" Looking for 09/12\n"), std::string::npos) << log;
  // 0x26 is 38, the bytes from offset 1 to the end of this 39-byte log.
  EXPECT_NE(log.find(" Found at 0x00000001 - 0x00000026\n"), std::string::npos) << log;

  // A missing file gives the same zeros as a log without a qualifying line, so offset and keep
  // alone do not tell the two apart.
  r = FindCutPointByDate(tc.ctx, tc.platform.now, dir.str() + "missing.log", 0);
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(r.keep, 0);
}

}  // namespace
}  // namespace qorva
