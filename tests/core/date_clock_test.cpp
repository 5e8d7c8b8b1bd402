// The one clock of year-less dates: the year by the reference day, dates
// that run forward inside one file, and the limit of a firm reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/date_clock.h"
#include "support/test_support.h"

namespace qorva {
namespace {

struct Date {
  int day, month;
};

TEST(DateClock, PlacesTheLinesOfAFileInOrder) {
  struct Case {
    const char* what;
    LocalDateTime reference;
    bool firm;
    std::vector<Date> lines;
    std::vector<const char*> placed;  // yyyy-mm-dd of each line
  } cases[] = {
      {"a live log across New Year", {2027, 1, 4, 1, 6, 0, 0, 0}, true,
       {{28, 12}, {31, 12}, {1, 1}, {4, 1}},
       {"2026-12-28", "2026-12-31", "2027-01-01", "2027-01-04"}},
      {"lines a little out of order over New Year", {2027, 1, 4, 1, 6, 0, 0, 0}, true,
       {{1, 1}, {31, 12}, {1, 1}},
       {"2027-01-01", "2026-12-31", "2027-01-01"}},
      // A copy whose modification time was set back: its lines run on past
      // it and past New Year, never back by a year.
      {"a reference earlier than the lines", {2026, 12, 29, 2, 6, 0, 0, 0}, false,
       {{29, 12}, {31, 12}, {1, 1}, {2, 1}},
       {"2026-12-29", "2026-12-31", "2027-01-01", "2027-01-02"}},
      // Today bounds a live log: a date later than tomorrow is last year's.
      {"a date past a firm reference", {2027, 1, 4, 1, 6, 0, 0, 0}, true,
       {{3, 1}, {6, 1}, {7, 1}},
       {"2027-01-03", "2026-01-06", "2026-01-07"}},
      {"a damaged date does not move the clock", {2027, 1, 4, 1, 6, 0, 0, 0}, true,
       {{31, 12}, {40, 13}, {1, 1}},
       {"2026-12-31", "", "2027-01-01"}},
      {"the leap day", {2028, 3, 1, 3, 6, 0, 0, 0}, true,
       {{28, 2}, {29, 2}, {1, 3}},
       {"2028-02-28", "2028-02-29", "2028-03-01"}},
      {"a year of a live log", {2027, 6, 30, 3, 6, 0, 0, 0}, true,
       {{1, 7}, {15, 12}, {1, 6}, {30, 6}},
       {"2026-07-01", "2026-12-15", "2027-06-01", "2027-06-30"}},
  };
  for (const Case& c : cases) {
    DateClock clock(c.reference, c.firm);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const int64_t day = clock.Day(c.lines[i].month, c.lines[i].day);
      if (*c.placed[i] == '\0') continue;
      EXPECT_EQ(test::MomentText(static_cast<int32_t>(day * 86400)).substr(0, 10), c.placed[i])
          << c.what << ", line " << i + 1;
    }
  }
}

TEST(DateClock, DayNumbersAreTheCalendars) {
  for (int64_t day : {int64_t{0}, int64_t{59}, int64_t{11016}, int64_t{20819}, int64_t{21244}, int64_t{47481}}) {
    const CalendarRecord date = DateOfDay(day);
    EXPECT_EQ(DayNumber(date.year, date.month, date.day), day);
    EXPECT_EQ(int64_t{static_cast<uint32_t>(DateToSeconds(date))} / 86400, day);  // time values read unsigned
  }
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(DayNumber(2028, 3, 1) - DayNumber(2028, 2, 28), 2);
  EXPECT_EQ(DayNumber(2100, 3, 1) - DayNumber(2100, 2, 28), 1);
}

}  // namespace
}  // namespace qorva
