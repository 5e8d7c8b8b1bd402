#pragma once
// Calendar arithmetic on the program's own time values: seconds since
// 1970-01-01 00:00:00 local time, no time zone.
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace qorva {

struct CalendarRecord {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
int32_t DateToSeconds(const CalendarRecord& date);
CalendarRecord SecondsToDate(int32_t seconds);

// A 32-bit counter in hundredths of a second; only differences of close
// readings matter.
uint32_t ClockHundredths(const LocalDateTime& now);

// Waits the given number of seconds, giving up the processor meanwhile.
void Wait(Platform& platform, int seconds);

}  // namespace qorva
