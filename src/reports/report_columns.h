#pragma once
// Column texts shared by the session, node and file lines of the reports.
#include <cstdint>
#include <string>

#include "config/address.h"
#include "core/text_forms.h"

namespace qorva {

// No address known: all four parts 0.
inline bool IsEmptyAddress(const FtnAddress& address) {
  return address.zone == 0 && address.net == 0 && address.node == 0 && address.point == 0;
}

// "?" for a wrong password (wins), "*" for a protected session, else a blank;
// bits 0 and 1 of the session flags and of a summary's session word alike.
inline char SessionProtectionMark(uint16_t flags) {
  if ((flags & 0x0002) != 0) return '?';
  if ((flags & 0x0001) != 0) return '*';
  return ' ';
}

// Byte 250 (a middle dot) for success, byte 16 (a right-pointing triangle)
// for a failure, as code page 866 shows them.
inline char SuccessChar(bool success) { return success ? '\xFA' : '\x10'; }
inline std::string SuccessMark(bool success) { return std::string(1, SuccessChar(success)); }

// Characters 7 to 14 of DateTimeText: the time of day, hh:mm:ss.
inline ShortText ClockTimeForm(int32_t time) { return ShortText(DateTimeForm(time).View().substr(6, 8)); }

// The last eight characters of DurationText: h:mm:ss with the hour in two
// places, whole days left out. Taken from the end so that a day count of
// three digits or more, which widens the text, is left out as well.
inline ShortText ClockDurationForm(int64_t seconds) {
  const ShortText text = DurationForm(seconds);
  return ShortText(text.View().substr(text.size() - 8));
}
inline std::string ClockDuration(int64_t seconds) { return ClockDurationForm(seconds).Text(); }

// ClockDurationForm that always starts with a blank, for a column right
// behind another: from ten hours on the time goes to the minute,
// "  10h05m".
inline ShortText SpacedClockDurationForm(int64_t seconds) {
  const ShortText clock = ClockDurationForm(seconds);
  if (clock.View()[0] == ' ') return clock;
  const int64_t ofDay = (seconds < 0 ? 0 : seconds) % 86400;
  ShortText text("  ");
  text.AppendTwoDigits(static_cast<int>(ofDay / 3600)).Append('h');
  return text.AppendTwoDigits(static_cast<int>(ofDay / 60 % 60)).Append('m');
}

}  // namespace qorva
