#include "logs/date_search.h"

#include <cstdio>
#include <string_view>

#include "core/calendar.h"
#include "core/date_clock.h"
#include "core/diagnostics.h"
#include "core/line_splitter.h"
#include "core/month_names.h"
#include "core/text.h"
#include "platform/file_handle.h"
#include "platform/platform.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// Characters of a line prefix its date is read from.
constexpr std::size_t kPrefixLength = 9;

// The month and day of a line prefix, false for a line in neither date
// style. Day and month must be digits: a line that only looks like a date
// ("ab/cd ...") must not decide where the log is cut.
bool LineDate(std::string_view prefix, bool& binkdStyle, int& month, int& day) {
  if (prefix.size() >= 9 && prefix[1] == ' ' && prefix[4] == ' ' && prefix[8] == ' ') {
    if (!IsDigit(prefix[2]) || !IsDigit(prefix[3])) return false;
    binkdStyle = true;
    month = MonthOfName(prefix.substr(5, 3));
    day = StrToInt(prefix.substr(2, 2));
    return true;
  }
  if (prefix.size() >= 5 && prefix[2] == '/') {
    if (!IsDigit(prefix[0]) || !IsDigit(prefix[1]) || !IsDigit(prefix[3]) || !IsDigit(prefix[4])) return false;
    binkdStyle = false;
    month = StrToInt(prefix.substr(3, 2));
    day = StrToInt(prefix.substr(0, 2));
    return true;
  }
  return false;
}

std::string Hex(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

DateCutPoint FindCutPointByDate(Diagnostics& diagnostics, const LocalDateTime& today, const std::string& path,
                                int64_t days) {
  DateCutPoint result;
  // The day looked for, and the lines' days, by the date clock: the log is
  // the live one, placed against today.
  const int64_t target = ReferenceDay(today) - (days < 0 ? 0 : days);
  const CalendarRecord targetDate = DateOfDay(target);
  diagnostics.Note(3, "Looking for " + IntToText(targetDate.day, 2) + "/" + IntToText(targetDate.month, 2));
  DateClock clock(today, true);

  FileHandle file;
  if (OpenInput(path, file) != 0) return result;
  // Lines end at LF, CR LF or CR alone; only the first bytes of a line
  // tell its date.
  char block[8192];
  LineSplitter lines;
  std::string prefix;
  bool examining = false;  // the first line is never examined
  int64_t lineStart = 0;
  int64_t position = 0;
  bool found = false;
  bool binkdStyle = false;
  auto examine = [&] {
    int month = 0, day = 0;
    if (!LineDate(prefix, binkdStyle, month, day) || clock.Day(month, day) < target) return false;
    result.lineStart = lineStart;
    return true;
  };
  const auto addText = [&](std::string_view text) {
    position += static_cast<int64_t>(text.size());
    if (examining && prefix.size() < kPrefixLength) prefix.append(text.substr(0, kPrefixLength - prefix.size()));
  };
  // False at the first line of the day looked for: the search ends there.
  const auto endLine = [&](std::string_view ending) {
    position += static_cast<int64_t>(ending.size());
    if (examining) found = examine();
    examining = true;
    prefix.clear();
    lineStart = position;
    return !found;
  };
  while (!found) {
    std::size_t n = 0;
    if (file.Read(block, sizeof block, n) != 0 || n == 0) break;
    lines.Feed(std::string_view(block, n), addText, endLine);
  }
  if (!found) lines.Finish(endLine);
  // The last line may end without a line end.
  if (!found && examining && !prefix.empty()) found = examine();
  FileStatus status;
  const int64_t size = file.Status(status) == 0 ? status.size : position;
  file.Reset();
  result.lastDatesWereBinkdStyle = binkdStyle;
  if (!found) {
    result.lineStart = 0;
    return result;
  }
  result.offset = result.lineStart - 2;
  result.keep = size - result.offset;
  diagnostics.Note(3, "Found at 0x" + Hex(result.offset) + " - 0x" + Hex(result.keep));
  return result;
}

}  // namespace qorva
