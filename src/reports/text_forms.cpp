#include "reports/text_forms.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/run_state.h"
#include "core/text.h"
#include "reports/template_engine.h"

namespace qorva {

namespace {

// Unit characters by unit index; beyond "G" the series goes on with the
// larger binary prefixes so that no count is left without a unit.
constexpr std::string_view kUnits = " KMGTPEZY";

// Two digits with a leading zero.
std::string TwoDigits(int64_t value) { return IntToText(value, 2); }

}  // namespace

std::string SizeText(const RunState& run, int64_t bytes, int startUnit) {
  const int64_t divisor = run.kilo == 1000 ? 1000 : 1024;
  int64_t n = bytes < 0 ? 0 : bytes;
  int unit = startUnit < 0 ? 0 : startUnit;
  while (n > 999999) {
    int64_t quotient = n / divisor;
    const int64_t twiceRest = 2 * (n % divisor);
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0)) ++quotient;
    n = quotient;
    ++unit;
  }
  if (unit >= static_cast<int>(kUnits.size())) unit = static_cast<int>(kUnits.size()) - 1;
  char unitChar = kUnits[static_cast<std::size_t>(unit)];
  if (divisor == 1000 && run.lowerCaseUnits) unitChar = LowerChar(unitChar);

  std::string text;
  if (n > 999) {
    text = std::to_string(n / 1000) + "," + IntToText(n % 1000, 3);
  } else {
    text = std::to_string(n);
  }
  text += unitChar;
  return text;
}

std::string SizeTextOrNone(const RunState& run, int64_t bytes) {
  if (bytes == -1) return "--- ";
  return SizeText(run, bytes, 0);
}

std::string DateTimeText(int32_t time) {
  const CalendarRecord date = SecondsToDate(time);
  return TwoDigits(date.day) + "/" + TwoDigits(date.month) + " " + TwoDigits(date.hour) + ":" +
         TwoDigits(date.minute) + ":" + TwoDigits(date.second);
}

std::string DurationText(int64_t seconds) {
  // A negative duration (an end logged before its start) shows as none.
  const int64_t s = seconds < 0 ? 0 : seconds;
  const int64_t days = s / 86400;
  const int64_t rest = s % 86400;
  std::string prefix = days > 0 ? std::to_string(days) + "/" : std::string();
  if (prefix.size() < 3) prefix.insert(0, 3 - prefix.size(), ' ');
  std::string clock = TwoDigits(rest / 3600) + ":" + TwoDigits(rest / 60 % 60) + ":" + TwoDigits(rest % 60);
  if (clock[0] == '0') clock[0] = ' ';
  return prefix + clock;
}

uint32_t AverageSpeed(int64_t bytes, int64_t seconds) {
  if (bytes <= 0) return 0;
  const int64_t speed = bytes / (seconds > 0 ? seconds : 1);
  return static_cast<uint32_t>(std::min<int64_t>(speed, kNoSpeed - 1));
}

std::string CpsText(uint32_t speed) {
  if (speed == 0 || speed == kNoSpeed) return "   -";
  uint32_t v = speed;
  int k = 0;
  if (v > 9999) {
    v /= 1024;
    k = 1;
  }
  // 1000 to 1023 of a unit show as 1 of the next one rather than as 0.
  while (v > 999 && k > 0) {
    v = v / 1024 == 0 ? 1 : v / 1024;
    ++k;
  }
  std::string text = std::to_string(v);
  if (k > 0) text += kUnits[static_cast<std::size_t>(k)];
  return AlignRight(text, 4);
}

}  // namespace qorva
