#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/run_state.h"
#include "core/text_forms.h"
#include "reports/report_columns.h"

namespace qorva {
namespace {

TEST(SizeTextTest, BinaryKilo) {
  RunState run;
  struct Case {
    int64_t bytes;
    int startUnit;
    const char* text;
  } cases[] = {
      {0, 0, "0 "},
      {999, 0, "999 "},
      {1234, 0, "1,234 "},
      {999999, 0, "999,999 "},
      {1000000, 0, "977K"},
      {1234567, 0, "1,206K"},
      {1024 * 1000 + 512, 0, "1,000K"},  // 1000.5: the half goes to the even neighbour
      {1024 * 1001 + 512, 0, "1,002K"},  // 1001.5
      {1099511627776LL, 0, "1,024G"},
      {5, 1, "5K"},
      {5, 3, "5G"},
      {1000000, 2, "977G"},
      {-7, 0, "0 "},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeText(run, c.bytes, c.startUnit), c.text) << c.bytes;
  // Counts beyond the gigabyte range still carry a unit.
  EXPECT_EQ(SizeText(run, std::numeric_limits<int64_t>::max(), 0), "8,192P");
}

TEST(SizeTextTest, DecimalKiloAndLowerCaseUnits) {
  RunState run;
  run.kilo = 1000;
  EXPECT_EQ(SizeText(run, 1234567, 0), "1,235K");
  run.lowerCaseUnits = true;
  EXPECT_EQ(SizeText(run, 1234567, 0), "1,235k");
  EXPECT_EQ(SizeText(run, 12, 0), "12 ");
  run.kilo = 1024;  // lower case only goes with the decimal kilo
  EXPECT_EQ(SizeText(run, 1234567, 0), "1,206K");
}

TEST(SizeTextTest, OrNone) {
  RunState run;
  EXPECT_EQ(SizeTextOrNone(run, -1), "--- ");
  EXPECT_EQ(SizeTextOrNone(run, 0), "0 ");
  EXPECT_EQ(SizeTextOrNone(run, 1234567), "1,206K");
}

TEST(DateTimeTextTest, DayMonthAndTime) {
  EXPECT_EQ(DateTimeText(DateToSeconds({2026, 2, 1, 10, 5, 9})), "01/02 10:05:09");
  EXPECT_EQ(DateTimeText(DateToSeconds({2025, 12, 31, 23, 59, 59})), "31/12 23:59:59");
  EXPECT_EQ(DateTimeText(0), "01/01 00:00:00");
  EXPECT_EQ(DateTimeText(DateToSeconds({2024, 2, 29, 0, 0, 0})), "29/02 00:00:00");
  EXPECT_EQ(DateTimeText(DateToSeconds({2024, 2, 29, 0, 0, 0}) + 86400), "01/03 00:00:00");
  EXPECT_EQ(DateTimeText(DateToSeconds({2099, 12, 31, 23, 59, 59})), "31/12 23:59:59");
}

// DurationText, and the part of it that the session and file columns show
// (ClockDuration): the time of day without the days, however many there are.
TEST(DurationTextTest, Cases) {
  struct Case {
    int64_t seconds;
    const char* text;
    const char* clock;
  } cases[] = {
      {3725, "    1:02:05", " 1:02:05"},
      {90061, " 1/ 1:01:01", " 1:01:01"},
      {0, "    0:00:00", " 0:00:00"},
      {40 * 86400, "40/ 0:00:00", " 0:00:00"},
      {36000, "   10:00:00", "10:00:00"},
      {100 * 86400 + 3725, "100/ 1:02:05", " 1:02:05"},
      {1000 * 86400 + 59, "1000/ 0:00:59", " 0:00:59"},
      {-5, "    0:00:00", " 0:00:00"},  // an end logged before the start counts as no time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(ClockDuration(c.seconds), c.clock) << c.seconds;
  }
}

TEST(CpsTextTest, Cases) {
  struct Case {
    uint32_t speed;
    const char* text;
  } cases[] = {
      {0, "   -"},      {kNoSpeed, "   -"}, {1, "   1"},       {1234, "1234"},
      {9999, "9999"},   {10000, "  9K"},    {12345, " 12K"},    {1023999, "999K"},
      {1024000, "  1M"}, {1500000, "  1M"}, {65534, " 63K"},   {65535, " 63K"},
      {70000, " 68K"},  {83000, " 81K"},    {1048575999, "999M"}, {1048576000, "  1G"},
      {4294967294u, "  3G"},
  };
  for (const Case& c : cases) EXPECT_EQ(CpsText(c.speed), c.text) << c.speed;
}

// Bytes over seconds, cut toward zero; no time counts as one second, and a
// negative byte count (a damaged record) never reaches the unsigned result.
TEST(AverageSpeedTest, Cases) {
  struct Case {
    int64_t bytes, seconds;
    uint32_t speed;
  } cases[] = {
      {5400, 0, 5400},   {1999, 2, 999},   {350000, 5, 70000}, {-100, 10, 0},
      {100, -3, 100},    {int64_t{1} << 50, 1, kNoSpeed - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(AverageSpeed(c.bytes, c.seconds), c.speed) << c.bytes << "/" << c.seconds;
}

// The average rule: a session shorter than a second counts one second, and
// an average never passes the fastest file (binkd's own rate of a file sent
// in under a second is its size).
TEST(AverageSpeedTest, NeverAboveTheHighestRate) {
  struct Case {
    int64_t bytes, seconds;
    uint32_t maxRate, speed;
  } cases[] = {
      {35000, 0, 7000, 7000},   // five 7000-byte polls summed in no time
      {35000, 5, 7000, 7000},   // the same, one second each
      {7000, 1, 7000, 7000},    {6000, 2, 7000, 3000},
      {12000 * 7000LL, 0, 7000, 7000},  // 12 000 such sessions
      {5000, 0, 0, 5000},       // no file completed: nothing to cap by
      {5000, 0, kNoSpeed, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CappedAverageSpeed(c.bytes, c.seconds, c.maxRate), c.speed) << c.bytes << "/" << c.seconds;
  }
}

TEST(CountTextTest, LargeCountsTakeUnits) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},        {9999, "9999"},   {10000, "10K"},     {12345, "12K"},
      {999999, "999K"}, {1234567, "1M"}, {3000000000LL, "3G"}, {5000000000000LL, "5T"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text) << count;
  EXPECT_EQ(ShortDurationText(99 * 86400 + 3725), "99/ 1:02:05");
  EXPECT_EQ(ShortDurationText(100 * 86400 + 3725), "100d 01:02");
  EXPECT_EQ(ShortDurationText(9999 * 86400 + 86399), "9999d 23:59");
}

// Russian plurals agree with their number; a language without a form for
// a few takes its singular for 1 alone.
TEST(CountWordTest, FormsAgreeWithTheNumber) {
  MessageCatalogue russian;
  russian.entries[91] = "система";
  russian.entries[92] = "системы";
  russian.entries[93] = "систем";
  const std::pair<int64_t, const char*> cases[] = {
      {1, "система"},  {2, "системы"}, {4, "системы"}, {5, "систем"},   {11, "систем"},  {12, "систем"},
      {14, "систем"},  {21, "система"}, {22, "системы"}, {25, "систем"}, {111, "систем"}, {101, "система"},
      {0, "систем"},
  };
  for (const auto& [count, word] : cases) EXPECT_EQ(CountWord(russian, count, 91), word) << count;
  MessageCatalogue english;
  english.entries[91] = "system";
  english.entries[92] = english.entries[93] = "systems";
  EXPECT_EQ(CountWord(english, 1, 91), "system");
  EXPECT_EQ(CountWord(english, 21, 91), "systems");
  EXPECT_EQ(CountWord(english, 2, 91), "systems");
}

}  // namespace
}  // namespace qorva
