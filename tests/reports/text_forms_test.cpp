#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/calendar.h"
#include "core/run_state.h"
#include "reports/report_columns.h"
#include "reports/text_forms.h"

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

}  // namespace
}  // namespace qorva
