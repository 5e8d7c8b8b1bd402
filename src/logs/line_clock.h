#pragma once
// The time of a log line from its day, month and clock. Lines come in runs
// of the same day, so the start of the day last met is kept and a line's
// time costs three small numbers.
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace qorva {

// The date and clock of a line as "dd/mm hh:mm:ss " (15 characters): the
// form the T-Mail log writes, and the one the other mailers' dates are put
// into by MailerStamp.
inline constexpr std::size_t kStampLength = 15;

class LineClock {
 public:
  // `today` gives the year of the year-less lines; the caller may change it
  // between lines and then calls Forget.
  explicit LineClock(const LocalDateTime& today) : today_(today) {}

  // Seconds of the "dd/mm hh:mm:ss" stamp at the start of `stamp`: the year
  // is today's, or the year before when the date lies later in the year.
  int32_t Time(std::string_view stamp);

  // Seconds of a BinkD or third-mailer line "? DD Mon HH:MM:SS ...": the
  // same as Time of its MailerStamp, without reading the month's name again
  // while the day stays the same.
  int32_t MailerTime(std::string_view line);

  // Drops the cached day (the year reference changed).
  void Forget() {
    valid_ = false;
    mailerValid_ = false;
  }

 private:
  const LocalDateTime& today_;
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

}  // namespace qorva
