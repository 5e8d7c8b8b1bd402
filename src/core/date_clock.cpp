#include "core/date_clock.h"

#include "core/text.h"

namespace qorva {

namespace {

// Dates more than this many days before the latest one of a file start the
// next year; closer ones are lines written a little out of order.
constexpr int64_t kBackwardDays = 7;

bool CalendarDate(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

}  // namespace

int64_t DayNumber(int64_t year, int month, int day) {
  // Counted in 400-year cycles from 1 March 0000, so that the leap day ends
  // each counted year.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarRecord DateOfDay(int64_t dayNumber) {
  dayNumber += 719468;
  const int64_t era = (dayNumber >= 0 ? dayNumber : dayNumber - 146096) / 146097;
  const int64_t dayOfEra = dayNumber - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  CalendarRecord r;
  r.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  r.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  r.year = static_cast<int>(yearOfEra + era * 400 + (r.month <= 2 ? 1 : 0));
  return r;
}

int YearNotAfter(int month, int day, const LocalDateTime& reference) {
  return (reference.month * 32 + reference.day < month * 32 + day) ? reference.year - 1 : reference.year;
}

int64_t ReferenceDay(const LocalDateTime& reference) {
  return DayNumber(reference.year, reference.month, reference.day);
}

int32_t DateTimeToSeconds(std::string_view text, const LocalDateTime& reference) {
  auto field = [&](std::size_t at) { return at < text.size() ? StrToInt(text.substr(at, 2)) : -1; };
  CalendarRecord r;
  r.day = field(0);
  r.month = field(3);
  r.hour = field(6);
  r.minute = field(9);
  r.second = field(12);
  r.year = YearNotAfter(r.month, r.day, reference);
  return DateToSeconds(r);
}

void DateClock::Reset(const LocalDateTime& reference, bool firm) {
  reference_ = reference;
  referenceDay_ = ReferenceDay(reference);
  firm_ = firm;
  started_ = false;
  latest_ = 0;
}

int64_t DateClock::Day(int month, int day) {
  const int64_t byReference = DayNumber(YearNotAfter(month, day, reference_), month, day);
  if (!CalendarDate(month, day)) return byReference;
  int64_t placed = byReference;
  bool taken = !started_;
  if (started_) {
    // The earliest year that keeps the date within a week before the
    // latest one: the same year, or the next one after a New Year.
    const int latestYear = DateOfDay(latest_).year;
    for (int year = latestYear - 1; year <= latestYear + 1; ++year) {
      placed = DayNumber(year, month, day);
      if (placed >= latest_ - kBackwardDays) break;
    }
    if (firm_ && placed > referenceDay_ + 1) {
      placed = byReference;
      taken = true;
    }
  }
  if (taken || placed > latest_) latest_ = placed;
  started_ = true;
  return placed;
}

}  // namespace qorva
