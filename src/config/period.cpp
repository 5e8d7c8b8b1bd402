#include "config/period.h"

#include <algorithm>
#include <cstdint>

#include "config/config_run.h"
#include "core/calendar.h"
#include "core/date_clock.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/text.h"

namespace qorva {

namespace {

// "dd/mm" of a day number.
std::string DayMonthText(int64_t dayNumber) {
  const CalendarRecord date = DateOfDay(dayNumber);
  return IntToText(date.day, 2) + "/" + IntToText(date.month, 2);
}

// The last day a period may reach: time values are exact to the end of 2099.
const int64_t kLastPeriodDay = DayNumber(2099, 12, 31);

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
  if (month == 2 && day > (IsLeapYear(YearNotAfter(month, day, today)) ? 29 : 28)) {
    return std::nullopt;
  }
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

void ParsePeriod(ConfigRun& ctx, std::string_view text, std::string_view origin) {
  SectionSettings& s = ctx.config.settings;
  const LocalDateTime today = ctx.platform.Now();
  // The message of a bad period: the entry, the value, where it stands and
  // what would be right.
  auto fail = [&](int entry, std::string_view value, const std::string& hint) {
    std::string message = ctx.catalogue.Text(entry);
    if (!value.empty()) message += ": " + std::string(value);
    message += " (" + std::string(origin) + std::string(text) + ")";
    if (!hint.empty()) message += "; " + hint;
    FatalText(ctx.diagnostics, message);
  };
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
  const int64_t todayNumber = ReferenceDay(today);
  const int64_t mostBack = std::max<int64_t>(todayNumber, 0);
  const std::string backHint = "a start day count is a number of days back from today, 0 to " + IntToText(mostBack);
  const std::string lengthHint = "an end day count is a number of days from 1 on, to at most the end of 2099";
  if (dayCount && endDate.find('/') != std::string::npos) fail(121, endDate, lengthHint);
  if (ended == ',') {
    s.periodStartTime = Take(text, pos, "-", ended);
    s.periodEndTime = ended == '-' ? std::string(Take(text, pos, " \t", ended)) : s.periodStartTime;
  }
  s.periodCounted = dayCount;
  if (dayCount) {
    int back = 0, length = 0;
    if (!InRange(startDate, 0, INT32_MAX, back) || back > mostBack) fail(120, startDate, backHint);
    if (!InRange(endDate, 1, INT32_MAX, length) || todayNumber - back + length - 1 > kLastPeriodDay)
      fail(121, endDate, lengthHint);
    // The days are absolute now: a count across New Year or longer than a
    // year covers what it says.
    s.periodFirstDay = todayNumber - back;
    s.periodLastDay = s.periodFirstDay + length - 1;
    startDate = DayMonthText(s.periodFirstDay);
    endDate = DayMonthText(s.periodLastDay);
  }
  const auto start = NormaliseDateTime(startDate + " " + s.periodStartTime, today);
  if (!start) fail(122, startDate + " " + s.periodStartTime, "a start is day/month and hh[:mm[:ss]]");
  const auto end = NormaliseDateTime(endDate + " " + s.periodEndTime, today);
  if (!end) fail(123, endDate + " " + s.periodEndTime, "an end is day/month and hh[:mm[:ss]]");
  s.periodStartDate = start->substr(0, 5);
  s.periodStartTime = start->substr(6, 8);
  s.periodEndDate = end->substr(0, 5);
  s.periodEndTime = end->substr(6, 8);
}

void EvaluatePeriod(SectionSettings& s, const LocalDateTime& today) {
  auto number = [](const std::string& text, std::size_t at) { return StrToInt(std::string_view(text).substr(at, 2)); };
  int64_t first = s.periodFirstDay;
  int64_t last = s.periodLastDay;
  if (!s.periodCounted) {
    const int startMonth = number(s.periodStartDate, 3), startDay = number(s.periodStartDate, 0);
    const int endMonth = number(s.periodEndDate, 3), endDay = number(s.periodEndDate, 0);
    const int year = YearNotAfter(startMonth, startDay, today);
    first = DayNumber(year, startMonth, startDay);
    last = DayNumber(year, endMonth, endDay);
    if (last < first) last = DayNumber(year + 1, endMonth, endDay);
    if (last - first >= 364) {
      // Every day of the year: the year up to today, as far back as a
      // year-less date can lie.
      last = ReferenceDay(today);
      const int lastYear = today.year - 1;
      first = DayNumber(lastYear, today.month, std::min(today.day, DaysInMonth(lastYear, today.month))) + 1;
    }
  }
  auto seconds = [&](int64_t day, const std::string& time) {
    const int64_t value = day * 86400 + int64_t{number(time, 0)} * 3600 + int64_t{number(time, 3)} * 60 + number(time, 6);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  };
  s.periodStart = seconds(first, s.periodStartTime);
  s.periodEnd = seconds(last, s.periodEndTime);
}

}  // namespace qorva
