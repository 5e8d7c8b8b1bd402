#include "core/calendar.h"


namespace qorva {
namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 31;
  return (month == 2 && IsLeapYear(year)) ? 29 : kMonthDays[month - 1];
}

int32_t DateToSeconds(const CalendarRecord& date) {
  // Days of the whole years since 1970, counted without a loop so that a
  // wild year read from damaged input costs nothing; years before 1970
  // count as 1970.
  auto leapDaysUpTo = [](int64_t y) { return y / 4 - y / 100 + y / 400; };
  int64_t years = date.year > 1970 ? date.year - 1970 : 0;
  int64_t days = years * 365 + (years > 0 ? leapDaysUpTo(date.year - 1) - leapDaysUpTo(1969) : 0);
  for (int m = 1; m < date.month && m <= 12; ++m) days += DaysInMonth(date.year, m);
  days += date.day - 1;
  int64_t value = days * 86400 + date.hour * 3600LL + date.minute * 60LL + date.second;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

CalendarRecord SecondsToDate(int32_t seconds) {
  CalendarRecord r;
  // Time values are stored in 32 bits; read as unsigned they reach 2106, so
  // dates up to 2099 survive the round trip. Every quantity below fits in
  // 32 unsigned bits, whose divisions by constants are the cheapest.
  const uint32_t value = static_cast<uint32_t>(seconds);
  const uint32_t ofDay = value % 86400;
  r.second = static_cast<int>(ofDay % 60);
  r.minute = static_cast<int>(ofDay / 60 % 60);
  r.hour = static_cast<int>(ofDay / 3600);
  // The date in constant time: days are counted in 400-year cycles of the
  // Gregorian calendar from 1 March 0000, so that the leap day falls at the
  // end of each counted year. 719468 is the number of days from that date to
  // 1970-01-01; the largest value gives 768 179 days, within one cycle past
  // the fifth.
  const uint32_t shifted = value / 86400 + 719468;
  const uint32_t cycle = shifted / 146097;
  const uint32_t dayOfCycle = shifted - cycle * 146097;                        // 0..146096
  const uint32_t yearOfCycle =
      (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;  // 0..399
  const uint32_t dayOfYear = dayOfCycle - (365 * yearOfCycle + yearOfCycle / 4 - yearOfCycle / 100);
  const uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;                   // 0 = March
  r.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  r.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  r.year = static_cast<int>(yearOfCycle + cycle * 400 + (r.month <= 2 ? 1 : 0));
  return r;
}

uint32_t ClockHundredths(const LocalDateTime& now) {
  uint64_t v = static_cast<uint64_t>(now.year) * 384 + static_cast<uint64_t>(now.month) * 32 +
               static_cast<uint64_t>(now.day);
  v = v * 86400 + static_cast<uint64_t>(now.hour) * 3600 + static_cast<uint64_t>(now.minute) * 60 +
      static_cast<uint64_t>(now.second);
  v = v * 100 + static_cast<uint64_t>(now.hundredths);
  return static_cast<uint32_t>(v);
}

void Wait(Platform& platform, int seconds) {
  uint32_t start = ClockHundredths(platform.Now());
  uint32_t target = static_cast<uint32_t>(seconds) * 100;
  // A clock that jumps back (or stalls) must not make this wait forever.
  for (int guard = 0; guard < seconds * 200 + 10; ++guard) {
    if (ClockHundredths(platform.Now()) - start >= target) return;
    platform.Sleep(1);
  }
}

}  // namespace qorva
