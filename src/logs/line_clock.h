#pragma once
// The time of a log line from its day, month and clock. The year comes from
// the scan's DateClock (core/date_clock.h), shared by the three mailers'
// parsers. Lines come in runs of the same day, so the start of the day last
// met is kept and a line's time costs three small numbers.
#include <cstdint>
#include <string_view>

#include "core/date_clock.h"

namespace qorva {

// The date and clock of a line as "dd/mm hh:mm:ss " (15 characters): the
// form the T-Mail log writes, and the one the other mailers' dates are put
// into by MailerStamp.
inline constexpr std::size_t kStampLength = 15;

class LineClock {
 public:
  // `clock` gives the year of the year-less lines; when it starts another
  // file the caller calls Forget.
  explicit LineClock(DateClock& clock) : clock_(clock) {}

  // Seconds of the "dd/mm hh:mm:ss" stamp at the start of `stamp`, the year
  // placed by the clock.
  int32_t Time(std::string_view stamp);

  // Seconds of a BinkD or third-mailer line "? DD Mon HH:MM:SS ...": the
  // same as Time of its MailerStamp, without reading the month's name again
  // while the day stays the same.
  int32_t MailerTime(std::string_view line);

  // Drops the cached day (the clock started another file).
  void Forget() {
    valid_ = false;
    mailerValid_ = false;
  }

 private:
  DateClock& clock_;
  char date_[5] = {};
  bool valid_ = false;
  int64_t day_ = 0;  // seconds of 00:00:00 of date_
  char mailerDate_[6] = {};  // "DD Mon" of the last BinkD or third-mailer line
  bool mailerValid_ = false;
  int64_t mailerDay_ = 0;    // seconds of 00:00:00 of that day
};

// The stamp of a BinkD or third-mailer line "? DD Mon HH:MM:SS ...": day,
// "/", the month's number, the clock. A month name other than "Jan" to "Dec"
// counts as 12. Written into `out`; returns the part used (shorter for a
// short line).
std::string_view MailerStamp(std::string_view line, char (&out)[kStampLength]);

// The date and clock of a dated line of any of the three mailers: T-Mail's
// "dd/mm hh:mm:ss", BinkD's and the third mailer's "? DD Mon HH:MM:SS".
// False for any other line.
struct LineStamp {
  int month = 0;
  int day = 0;
  int clock = 0;  // seconds since midnight
};
bool ReadLineStamp(std::string_view line, LineStamp& stamp);

}  // namespace qorva
