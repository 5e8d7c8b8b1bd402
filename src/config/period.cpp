/*
 * Turns a period text into the two dates and two times of the section settings. ParsePeriod splits
 * the text, turns day counts into calendar dates through DayNumber and DayMonthText, and passes
 * both ends through NormaliseDateTime, which checks them and gives the fields fixed widths. Take
 * does the splitting, carrying the position and the delimiter it met from call to call, so its
 * calls must follow the order of the text.
 */
#include "config/period.h"

#include <cstdint>

#include "config/config_run.h"
#include "core/calendar.h"
#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/text.h"

namespace qorva {

namespace {

// Day numbers counted from 1970-01-01 in the proleptic Gregorian calendar,
// wide enough for any day count a period can name.
int64_t DayNumber(int64_t year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, so a leap day ends the
  // counted year.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31, May gives 308 /
  // 5 = 61.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// "dd/mm" of a day number.
std::string DayMonthText(int64_t dayNumber) {
  dayNumber += 719468;
  const int64_t era = (dayNumber >= 0 ? dayNumber : dayNumber - 146096) / 146097;
  const int64_t dayOfEra = dayNumber - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return IntToText(day, 2) + "/" + IntToText(month, 2);
}

// The text from `pos` up to the first of the delimiters (or the end); the
// delimiter found (0 at the end) is returned in `ended`, and `pos` steps
// over it.
std::string_view Take(std::string_view text, std::size_t& pos, std::string_view delimiters,
                      char& ended) {
  const std::size_t start = std::min(pos, text.size());
  std::size_t end = text.find_first_of(delimiters, start);
  if (end == std::string_view::npos) end = text.size();
  ended = end < text.size() ? text[end] : 0;
  pos = end < text.size() ? end + 1 : end;
  return text.substr(start, end - start);
}

bool InRange(std::string_view text, int low, int high, int& value) {
  // The value is written even when the check fails; a leading sign is refused whatever the number.
  value = StrToInt(text);
  return !text.empty() && text[0] != '-' && text[0] != '+' && value >= low && value <= high;
}

}  // namespace

std::optional<std::string> NormaliseDateTime(std::string_view text, const LocalDateTime& today) {
  std::size_t pos = 0;
  char ended = 0;
  int day = 0, month = today.month, hour = 0, minute = 0, second = 0;
  if (!InRange(Take(text, pos, "./ \t", ended), 1, 31, day)) return std::nullopt;
  // A day without "/" or "." behind it (no period text leads here) is taken
  // in the current month.
  if (ended == '.' || ended == '/') {
    if (!InRange(Take(text, pos, " \t", ended), 1, 12, month)) return std::nullopt;
  }
  // 29/02 depends on the inferred year: on 10/01/2025 it means 2024 and passes, on 10/03/2025 it
  // means 2025 and is refused.
  if (month == 2 && day > (IsLeapYear(InferYear(month, day, today)) ? 29 : 28)) {
    return std::nullopt;
  }
  // The hour is required, while minutes and seconds left out stay 0: "8.30" becomes 08:30:00.
  if (!InRange(Take(text, pos, ".: \t", ended), 0, 23, hour)) return std::nullopt;
  if (ended == '.' || ended == ':') {
    if (!InRange(Take(text, pos, ".: \t", ended), 0, 59, minute)) return std::nullopt;
    if (ended == '.' || ended == ':') {
      if (!InRange(Take(text, pos, " \t", ended), 0, 59, second)) return std::nullopt;
    }
  }
  return IntToText(day, 2) + "/" + IntToText(month, 2) + " " + IntToText(hour, 2) + ":" +
         IntToText(minute, 2) + ":" + IntToText(second, 2);
}

void ParsePeriod(ConfigRun& ctx, std::string_view text) {
  SectionSettings& s = ctx.config.settings;
  const LocalDateTime today = ctx.platform.Now();
  std::size_t pos = 0;
  char ended = 0;
  std::string startDate(Take(text, pos, ",-", ended));
  const bool dayCount = startDate.find('/') == std::string::npos;
  std::string endDate;
  if (ended == '-') {
    endDate = Take(text, pos, ",", ended);
  } else {
    endDate = dayCount ? "1" : startDate;
  }
  if (dayCount && endDate.find('/') != std::string::npos) FatalError(ctx.diagnostics, 121);
  // Without a comma the times already in the settings stay in force; a single time serves both
  // ends.
  if (ended == ',') {
    s.periodStartTime = Take(text, pos, "-", ended);
    s.periodEndTime = ended == '-' ? std::string(Take(text, pos, " \t", ended)) : s.periodStartTime;
  }
  if (dayCount) {
    int back = 0, length = 0;
    if (!InRange(startDate, 0, INT32_MAX, back)) FatalError(ctx.diagnostics, 120);
    // The second number is a length that includes the first day: "7-3" starts seven days ago and
    // ends five days ago.
    if (!InRange(endDate, 1, INT32_MAX, length)) FatalError(ctx.diagnostics, 121);
    const int64_t first = DayNumber(today.year, today.month, today.day) - back;
    startDate = DayMonthText(first);
    endDate = DayMonthText(first + length - 1);
  }
  const auto start = NormaliseDateTime(startDate + " " + s.periodStartTime, today);
  if (!start) FatalError(ctx.diagnostics, 122);
  const auto end = NormaliseDateTime(endDate + " " + s.periodEndTime, today);
  if (!end) FatalError(ctx.diagnostics, 123);
  // These offsets rely on the fixed "dd/mm hh:mm:ss" layout.
  s.periodStartDate = start->substr(0, 5);
  s.periodStartTime = start->substr(6, 8);
  s.periodEndDate = end->substr(0, 5);
  s.periodEndTime = end->substr(6, 8);
}

}  // namespace qorva
