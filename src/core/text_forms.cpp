/*
 * Turns sizes, times, durations, counts and speeds into short column texts. The Form functions do
 * the work in a ShortText, and their Text twins only copy the result into a string. Sizes, counts
 * and speeds share one row of unit characters, but each divides and rounds by its own rule. The
 * average speeds stay clear of kNoSpeed, which CpsForm shows as no value.
 */
#include "core/text_forms.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/run_state.h"
#include "core/text.h"

namespace qorva {

namespace {

// Unit characters by unit index; beyond "G" the series goes on with the
// larger binary prefixes so that no count is left without a unit.
constexpr std::string_view kUnits = " KMGTPEZY";

}  // namespace

ShortText SizeForm(const RunState& run, int64_t bytes, int startUnit) {
  const int64_t divisor = run.kilo == 1000 ? 1000 : 1024;
  int64_t n = bytes < 0 ? 0 : bytes;
  int unit = startUnit < 0 ? 0 : startUnit;
  while (n > 999999) {
    int64_t quotient = n / divisor;
    const int64_t twiceRest = 2 * (n % divisor);
    // Halves go to the even neighbour: with a kilo of 1000, 1000500 becomes 1000 and 1001500
    // becomes 1002.
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0)) ++quotient;
    n = quotient;
    ++unit;
  }
  // A large startUnit could carry the index past the last character, so it is held at "Y".
  if (unit >= static_cast<int>(kUnits.size())) unit = static_cast<int>(kUnits.size()) - 1;
  char unitChar = kUnits[static_cast<std::size_t>(unit)];
  if (divisor == 1000 && run.lowerCaseUnits) unitChar = LowerChar(unitChar);

  ShortText text;
  if (n > 999) {
    // The lower group needs its zeros: 1006 must give "1,006", not "1,6".
    text.AppendInt(n / 1000).Append(',').AppendInt(n % 1000, 3);
  } else {
    text.AppendInt(n);
  }
  return text.Append(unitChar);
}

std::string SizeText(const RunState& run, int64_t bytes, int startUnit) {
  return SizeForm(run, bytes, startUnit).Text();
}

ShortText SizeFormOrNone(const RunState& run, int64_t bytes) {
  // Only -1 counts as no value; other negative sizes go on to SizeForm and show as 0.
  if (bytes == -1) return ShortText("--- ");
  return SizeForm(run, bytes, 0);
}

std::string SizeTextOrNone(const RunState& run, int64_t bytes) { return SizeFormOrNone(run, bytes).Text(); }

ShortText DateTimeForm(int32_t time) {
  const CalendarRecord date = SecondsToDate(time);
  ShortText text;
  text.AppendTwoDigits(date.day).Append('/').AppendTwoDigits(date.month).Append(' ');
  text.AppendTwoDigits(date.hour).Append(':').AppendTwoDigits(date.minute).Append(':');
  return text.AppendTwoDigits(date.second);
}

std::string DateTimeText(int32_t time) { return DateTimeForm(time).Text(); }

ShortText DurationForm(int64_t seconds) {
  // A negative duration (an end logged before its start) shows as none.
  const int64_t s = seconds < 0 ? 0 : seconds;
  const int64_t days = s / 86400;
  const int64_t rest = s % 86400;
  ShortText text;
  if (days > 0) {
    ShortText prefix;
    prefix.AppendInt(days).Append('/');
    if (prefix.size() < 3) text.Append(3 - prefix.size(), ' ');
    text.Append(prefix);
  } else {
    text.Append(3, ' ');
  }
  // The day part grows beyond three places from 100 days on, so the place of the hour is
  // remembered rather than fixed. 90061 seconds gives " 1/ 1:01:01".
  const std::size_t hourAt = text.size();
  const int ofDay = static_cast<int>(rest);  // below 86400: the hour has two digits
  text.AppendTwoDigits(ofDay / 3600).Append(':').AppendTwoDigits(ofDay / 60 % 60).Append(':');
  text.AppendTwoDigits(ofDay % 60);
  if (text[hourAt] == '0') text[hourAt] = ' ';
  return text;
}

std::string DurationText(int64_t seconds) { return DurationForm(seconds).Text(); }

std::string ShortDurationText(int64_t seconds) {
  constexpr int64_t kLongDays = 100;
  // From 100 days on, "100/" and the eight places of the time would take twelve.
  if (seconds < kLongDays * 86400) return DurationText(seconds);
  const int64_t rest = seconds % 86400;
  ShortText text;
  text.AppendInt(seconds / 86400).Append("d ");
  text.AppendTwoDigits(static_cast<int>(rest / 3600)).Append(':').AppendTwoDigits(static_cast<int>(rest / 60 % 60));
  return text.Text();
}

std::string CountText(int64_t count) {
  if (count <= 9999) return IntToText(count);
  int64_t n = count;
  std::size_t unit = 0;
  // The second test stops at the last unit, which keeps the index inside kUnits.
  while (n > 999 && unit + 1 < kUnits.size()) {
    n /= 1000;
    ++unit;
  }
  return ShortText().AppendInt(n).Append(kUnits[unit]).Text();
}

uint32_t AverageSpeed(int64_t bytes, int64_t seconds) {
  if (bytes <= 0) return 0;
  const int64_t speed = bytes / (seconds > 0 ? seconds : 1);
  // Staying one below kNoSpeed keeps a huge average from reading as no value.
  return static_cast<uint32_t>(std::min<int64_t>(speed, kNoSpeed - 1));
}

uint32_t CappedAverageSpeed(int64_t bytes, int64_t seconds, uint32_t maxRate) {
  const uint32_t average = AverageSpeed(bytes, seconds);
  // A maxRate of 0 or kNoSpeed holds no rate, so it sets no limit.
  return maxRate != 0 && maxRate != kNoSpeed && average > maxRate ? maxRate : average;
}

std::string CountWord(const MessageCatalogue& catalogue, int64_t count, int firstEntry) {
  const std::string& one = catalogue.Text(firstEntry);
  const std::string& few = catalogue.Text(firstEntry + 1);
  const std::string& many = catalogue.Text(firstEntry + 2);
  if (few == many) return count == 1 ? one : many;
  const int64_t n = count < 0 ? -count : count;
  const int64_t last = n % 10;
  const int64_t lastTwo = n % 100;
  // The numbers 11 to 14 break the last-digit rule: 21 takes the form for one, but 11 and 112 take
  // the form for many.
  if (last == 1 && lastTwo != 11) return one;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return few;
  return many;
}

ShortText CpsForm(uint32_t speed) {
  if (speed == 0 || speed == kNoSpeed) return ShortText("   -");
  uint32_t v = speed;
  int k = 0;
  // Up to 9999 the digits fit without a unit, and k stays 0 so that the loop below leaves them
  // alone. 10000 becomes 9K; 1024000 becomes 1000K here and 1M in the loop.
  if (v > 9999) {
    v /= 1024;
    k = 1;
  }
  // 1000 to 1023 of a unit show as 1 of the next one rather than as 0.
  while (v > 999 && k > 0) {
    v = v / 1024 == 0 ? 1 : v / 1024;
    ++k;
  }
  ShortText digits;
  digits.AppendInt(v);
  if (k > 0) digits.Append(kUnits[static_cast<std::size_t>(k)]);
  // Right-aligned in four places; never longer (v <= 9999 without a unit,
  // <= 999 with one).
  ShortText text;
  if (digits.size() < 4) text.Append(4 - digits.size(), ' ');
  return text.Append(digits);
}

std::string CpsText(uint32_t speed) { return CpsForm(speed).Text(); }

}  // namespace qorva
