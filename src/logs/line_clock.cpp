#include "logs/line_clock.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/month_names.h"
#include "core/text.h"

namespace qorva {

int32_t LineClock::Time(std::string_view stamp) {
  if (stamp.size() < 14) return DateTimeToSeconds(stamp, today_);
  if (!valid_ || stamp.compare(0, 5, std::string_view(date_, 5)) != 0) {
    CalendarRecord day;
    day.day = StrToInt(stamp.substr(0, 2));
    day.month = StrToInt(stamp.substr(3, 2));
    day.year = InferYear(day.month, day.day, today_);
    day.hour = day.minute = day.second = 0;
    // DateToSeconds wraps to 32 bits; the day start is kept as it gave it,
    // and the sum below wraps the same way.
    day_ = DateToSeconds(day);
    std::copy_n(stamp.data(), 5, date_);
    valid_ = true;
  }
  int64_t clock = int64_t{StrToInt(stamp.substr(6, 2))} * 3600 + int64_t{StrToInt(stamp.substr(9, 2))} * 60 +
                  StrToInt(stamp.substr(12, 2));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(day_ + clock)));
}

namespace {

// A two-digit field as StrToInt reads it.
int TwoDigits(const char* at) {
  if (at[0] >= '0' && at[0] <= '9' && at[1] >= '0' && at[1] <= '9') return (at[0] - '0') * 10 + (at[1] - '0');
  return StrToInt(std::string_view(at, 2));
}

}  // namespace

int32_t LineClock::MailerTime(std::string_view line) {
  // "? DD Mon HH:MM:SS": the day and month in columns 3 to 8, the clock in
  // 10 to 17.
  if (line.size() < 17) {
    char stamp[kStampLength];
    return Time(MailerStamp(line, stamp));
  }
  if (!mailerValid_ || line.compare(2, 6, std::string_view(mailerDate_, 6)) != 0) {
    char stamp[kStampLength];
    const int32_t time = Time(MailerStamp(line, stamp));
    // Time has just cached the day of this stamp.
    mailerDay_ = day_;
    std::copy_n(line.data() + 2, 6, mailerDate_);
    mailerValid_ = valid_;
    return time;
  }
  const char* clock = line.data() + 9;
  const int64_t seconds = int64_t{TwoDigits(clock)} * 3600 + int64_t{TwoDigits(clock + 3)} * 60 + TwoDigits(clock + 6);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(mailerDay_ + seconds)));
}

std::string_view MailerStamp(std::string_view line, char (&out)[kStampLength]) {
  auto sub = [&](std::size_t pos, std::size_t count) {
    return pos >= line.size() ? std::string_view{} : line.substr(pos, count);
  };
  const int month = MonthOfName(sub(5, 3));
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    for (char c : part) out[length++] = c;
  };
  put(sub(2, 2));
  out[length++] = '/';
  out[length++] = static_cast<char>('0' + month / 10);
  out[length++] = static_cast<char>('0' + month % 10);
  put(sub(8, 10));
  return std::string_view(out, length);
}

}  // namespace qorva
