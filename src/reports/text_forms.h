#pragma once
// The text forms in which the reports show sizes, times, durations and
// speeds. Each comes as a string and, for the report lines, as a ShortText
// built without allocation (the ...Form functions).
#include <cstdint>
#include <string>

#include "core/text.h"

namespace qorva {

struct RunState;

// Byte count with a thousands separator and a unit character: divided by the
// kilo (1024, or 1000 with -dk) while above 999999, rounding halves to even;
// the unit is chosen by startUnit plus the divisions: blank, "K", "M", "G"
// (lower case with -dc when the kilo is 1000). 1234567 gives "1,206K".
std::string SizeText(const RunState& run, int64_t bytes, int startUnit);
ShortText SizeForm(const RunState& run, int64_t bytes, int startUnit);

// "--- " for -1, otherwise SizeText with start unit 0.
std::string SizeTextOrNone(const RunState& run, int64_t bytes);
ShortText SizeFormOrNone(const RunState& run, int64_t bytes);

// "dd/mm hh:mm:ss" of a time value (seconds since 1970 in local time).
std::string DateTimeText(int32_t time);
ShortText DateTimeForm(int32_t time);

// A duration as "ddd/h:mm:ss": the day count and "/" filled to three places
// with blanks (nothing when below one day), then hh:mm:ss with a leading zero
// of the hour shown as a blank. 3725 gives "    1:02:05".
std::string DurationText(int64_t seconds);
ShortText DurationForm(int64_t seconds);

// The "no value" mark of a lowest speed: above every real speed, which
// comes from a 32-bit signed rate or an average capped below it.
inline constexpr uint32_t kNoSpeed = 0xFFFFFFFFu;

// A speed in four places: digits with "K", "M" or "G" when large; 0 and
// kNoSpeed (no value) give "   -".
std::string CpsText(uint32_t speed);
ShortText CpsForm(uint32_t speed);

// Bytes per second, cut toward zero; a time of 0 or less counts as one
// second, a negative byte count (a damaged record) as none, and a speed
// beyond 32 bits stops below kNoSpeed.
uint32_t AverageSpeed(int64_t bytes, int64_t seconds);

}  // namespace qorva
