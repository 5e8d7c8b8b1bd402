#pragma once
// The one clock that gives a year-less date its year. The mailers' logs,
// the period's bounds and the T-Mail history check carry day and month only;
// all of them come here, and nothing else guesses a year.
//
// The rule: a date lies in the latest year that does not put it after the
// reference day. The reference is "today" for the log the mailer writes and
// for the period; for a rotated copy it is the time of the first line of the
// file that followed it (the copy ended before that), or the copy's
// modification time when no later file tells. Inside one file the dates go
// forward: a date more than a week before the latest one read belongs to the
// next year, since a log never runs backwards by a year. With a firm
// reference (today, a later file's first line) no date goes past the
// reference's next day; a date that would is taken back by the first rule.
// A modification time is not firm: a copy made without keeping it, a restored
// backup or a clock set back makes it earlier than the lines, and then the
// lines decide.
#include <cstdint>
#include <string_view>

#include "core/calendar.h"
#include "platform/platform.h"

namespace qorva {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (a day
// past the month's end runs into the next month), and the date of a day
// number.
int64_t DayNumber(int64_t year, int month, int day);
CalendarRecord DateOfDay(int64_t dayNumber);

// The year of the latest day/month that does not lie after `reference`: the
// reference's year, or the year before when the date is later in the year.
int YearNotAfter(int month, int day, const LocalDateTime& reference);

// The day number of `reference`'s date.
int64_t ReferenceDay(const LocalDateTime& reference);

// Seconds of "dd/mm hh:mm:ss" with the year of YearNotAfter(`reference`):
// the time of a line read on its own (the T-Mail history check).
int32_t DateTimeToSeconds(std::string_view text, const LocalDateTime& reference);

// The clock of one file's lines, read from the first line on.
class DateClock {
 public:
  DateClock() = default;
  DateClock(const LocalDateTime& reference, bool firm) { Reset(reference, firm); }

  // Starts a file: its dates are placed against `reference`.
  void Reset(const LocalDateTime& reference, bool firm);

  // The day number of day/month of the next dated line. A date that is no
  // calendar date (a damaged line) is placed by the reference alone and does
  // not move the clock.
  int64_t Day(int month, int day);

  // The day number of the latest date placed so far (false before the first).
  bool Latest(int64_t& day) const {
    day = latest_;
    return started_;
  }

 private:
  LocalDateTime reference_{};
  int64_t referenceDay_ = 0;
  bool firm_ = true;
  bool started_ = false;
  int64_t latest_ = 0;
};

}  // namespace qorva
