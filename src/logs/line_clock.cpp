/*
 * Turns the date text of log lines into seconds, and tells whether a line carries a well-formed
 * date at all. A line in the "DD Mon" style is first rewritten as a "dd/mm" stamp, so both styles
 * get their day from the same clock lookup. Each style keeps the date text and day start of its
 * last line, and a repeat of that text skips the lookup. That is why Forget must be called before
 * lines of another file are timed. ReadLineStamp stands apart: it uses no clock or cache and
 * refuses malformed fields.
 */
#include "logs/line_clock.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/month_names.h"
#include "core/text.h"

namespace qorva {

int32_t LineClock::Time(std::string_view stamp) {
  auto field = [&](std::size_t at) { return at < stamp.size() ? StrToInt(stamp.substr(at, 2)) : -1; };
  if (stamp.size() < 14) {
    // A short stamp: its missing parts read as -1, as a whole line's would.
    const int64_t day = clock_.Day(field(3), field(0));
    const int64_t value = day * 86400 + int64_t{field(6)} * 3600 + int64_t{field(9)} * 60 + field(12);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  }
  // The cache is keyed by the five "dd/mm" characters alone. Short stamps returned above, so five
  // characters are there to compare and copy.
  if (!valid_ || stamp.compare(0, 5, std::string_view(date_, 5)) != 0) {
    // Time values wrap to 32 bits; the day start is kept whole, and the sum
    // below wraps.
    day_ = clock_.Day(field(3), field(0)) * 86400;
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
    // A line of 17 characters makes a stamp of 14, just enough for Time to take its caching path,
    // so day_ belongs to this line.
    mailerValid_ = valid_;
    return time;
  }
  const char* clock = line.data() + 9;
  const int64_t seconds = int64_t{TwoDigits(clock)} * 3600 + int64_t{TwoDigits(clock + 3)} * 60 + TwoDigits(clock + 6);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(mailerDay_ + seconds)));
}

// "+ 16 Dec 10:20:30 x" becomes "16/12 10:20:30 ". The parts add up to at most 2 + 1 + 2 + 10 = 15
// characters, which fills `out` exactly and leaves no terminating zero.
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

namespace {

bool Digits(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
}

// "hh:mm:ss" at `at`, when it is one.
bool ReadClock(std::string_view line, std::size_t at, int& clock) {
  // The separators are read without a bounds check of their own; the callers' minimum lengths, 14
  // for column 6 and 17 for column 9, cover them.
  if (!Digits(line, at) || line[at + 2] != ':' || !Digits(line, at + 3) || line[at + 5] != ':' ||
      !Digits(line, at + 6)) {
    return false;
  }
  clock = TwoDigits(line.data() + at) * 3600 + TwoDigits(line.data() + at + 3) * 60 + TwoDigits(line.data() + at + 6);
  // Only the sum is bounded: 23:59:60 makes 86400 and is refused.
  return clock < 86400;
}

}  // namespace

// Fields are filled while the tests run, so `stamp` has meaning only when the result is true.
bool ReadLineStamp(std::string_view line, LineStamp& stamp) {
  if (line.size() >= 14 && line[2] == '/' && line[5] == ' ' && Digits(line, 0) && Digits(line, 3)) {
    stamp.day = TwoDigits(line.data());
    stamp.month = TwoDigits(line.data() + 3);
    if (!ReadClock(line, 6, stamp.clock)) return false;
  } else if (line.size() >= 17 && line[1] == ' ' && line[4] == ' ' && line[8] == ' ' && Digits(line, 2)) {
    const std::string_view name = line.substr(5, 3);
    stamp.month = MonthOfName(name);
    // An unknown name such as "Foo" comes back as 12; comparing it with the table's "Dec" exposes
    // it.
    if (kMonthNames[static_cast<std::size_t>(stamp.month - 1)] != name) return false;
    stamp.day = TwoDigits(line.data() + 2);
    if (!ReadClock(line, 9, stamp.clock)) return false;
  } else {
    return false;
  }
  return stamp.month >= 1 && stamp.month <= 12 && stamp.day >= 1 && stamp.day <= 31;
}

}  // namespace qorva
