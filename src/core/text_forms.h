#pragma once
// The text forms in which the reports show sizes, times, durations and
// speeds. Each comes as a string and, for the report lines, as a ShortText
// built without allocation (the ...Form functions).
#include <cstdint>
#include <string>

#include "core/text.h"

namespace qorva {

struct RunState;
struct MessageCatalogue;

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

// DurationText in at most 11 places, for columns of sums: from 100 days on
// the days, "d" and the time of day to the minute ("123d 04:05").
std::string ShortDurationText(int64_t seconds);

// A count in at most four places: up to 9999 in digits, above that divided
// by 1000 (cut) until it has at most three digits, with "K", "M", "G" or
// "T" behind it ("12K" for 12345, "1M" for 1234567).
std::string CountText(int64_t count);

// The word that goes with a count, from three catalogue entries from
// `firstEntry` on: the form for one, for a few, for many. A language with
// a form for a few (its two last entries differ, as in Russian: "1 система",
// "2 системы", "5 систем", "21 система") takes the form by the last digits;
// otherwise the form for one goes with 1 alone.
std::string CountWord(const MessageCatalogue& catalogue, int64_t count, int firstEntry);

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

// AverageSpeed, never above the highest rate of a file (`maxRate`, 0 when
// no file was completed): times are whole seconds, so a short session can
// seem faster than its fastest file.
uint32_t CappedAverageSpeed(int64_t bytes, int64_t seconds, uint32_t maxRate);

}  // namespace qorva
