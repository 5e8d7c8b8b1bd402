#include "logs/log_family.h"

#include <algorithm>

#include <zlib.h>

#include "core/calendar.h"
#include "core/date_clock.h"
#include "core/text.h"
#include "logs/line_clock.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The local time of a modification time, as the calendar counts it.
LocalDateTime LocalTimeOfFile(int64_t seconds) {
  // The packed DOS form is the platform's local-time conversion; two
  // seconds of precision are plenty for a year and a period.
  const uint32_t packed = PackDosTime(static_cast<std::time_t>(seconds));
  LocalDateTime t;
  t.year = static_cast<int>(packed >> 25) + 1980;
  t.month = static_cast<int>((packed >> 21) & 0x0F);
  t.day = static_cast<int>((packed >> 16) & 0x1F);
  t.hour = static_cast<int>((packed >> 11) & 0x1F);
  t.minute = static_cast<int>((packed >> 5) & 0x3F);
  t.second = static_cast<int>(packed & 0x1F) * 2;
  return t;
}

struct Candidate {
  LogMember member;
  RotatedName name;
};

// Oldest first: numbered copies by falling number, dated ones by rising
// date; a family that mixes both styles is put in order by the times of
// their last change.
void SortOldestFirst(std::vector<Candidate>& found) {
  const bool mixed = std::any_of(found.begin(), found.end(), [](const Candidate& c) { return c.name.dated; }) &&
                     std::any_of(found.begin(), found.end(), [](const Candidate& c) { return !c.name.dated; });
  std::stable_sort(found.begin(), found.end(), [mixed](const Candidate& a, const Candidate& b) {
    if (mixed && a.member.status.modifiedSeconds != b.member.status.modifiedSeconds)
      return a.member.status.modifiedSeconds < b.member.status.modifiedSeconds;
    if (a.name.dated != b.name.dated) return !a.name.dated;
    if (a.name.number != b.name.number) return a.name.dated ? a.name.number < b.name.number : a.name.number > b.name.number;
    return !a.name.gzip && b.name.gzip;
  });
}

}  // namespace

bool ParseRotatedName(const std::string& base, const std::string& name, RotatedName& parsed) {
  parsed = RotatedName{};
  std::string rest = LowerCase(name);
  if (rest.size() > 3 && rest.compare(rest.size() - 3, 3, ".gz") == 0) {
    parsed.gzip = true;
    rest.resize(rest.size() - 3);
  }
  const std::string lowerBase = LowerCase(base);
  const std::size_t dot = lowerBase.rfind('.');
  if (rest.size() > lowerBase.size() && rest.compare(0, lowerBase.size(), lowerBase) == 0) {
    rest.erase(0, lowerBase.size());  // "binkd.log.1", "binkd.log-20261201"
  } else if (dot != std::string::npos && dot > 0 && rest.size() > lowerBase.size() &&
             rest.compare(0, dot, lowerBase, 0, dot) == 0 &&
             rest.compare(rest.size() - (lowerBase.size() - dot), std::string::npos, lowerBase, dot) == 0) {
    // logrotate's `extension .log` keeps the extension last:
    // "binkd.1.log", "binkd-20261201.log".
    rest = rest.substr(dot, rest.size() - lowerBase.size());
  } else {
    return false;
  }
  if (rest.size() < 2) return false;
  const std::string digits = rest.substr(1);
  if (!AllDigits(digits)) return false;
  if (rest[0] == '.' && digits.size() <= 9) {
    parsed.number = std::stoull(digits);
    return true;
  }
  if (rest[0] == '-' && digits.size() >= 8 && digits.size() <= 14) {
    parsed.dated = true;
    parsed.number = std::stoull(digits + std::string(14 - digits.size(), '0'));
    return true;
  }
  return false;
}

namespace {

// Bytes of a member's start looked through for its first dated line.
constexpr std::size_t kStartBytes = 1 << 16;

// The first bytes of a member as its lines read (a gzip member inflated);
// what cannot be read gives nothing.
std::string MemberStart(const LogMember& member) {
  FileHandle file;
  if (OpenInput(member.path, file) != 0) return {};
  std::string raw(kStartBytes, '\0');
  std::size_t got = 0;
  if (file.ReadAt(0, raw.data(), raw.size(), got) != 0) return {};
  raw.resize(got);
  if (!member.gzip) return raw;
  std::string text(kStartBytes, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  inflate(&stream, Z_SYNC_FLUSH);  // what inflated before an error is still good
  text.resize(text.size() - stream.avail_out);
  inflateEnd(&stream);
  return text;
}

// The stamp of the member's first dated line.
bool FirstStamp(const LogMember& member, LineStamp& stamp) {
  const std::string text = MemberStart(member);
  std::size_t at = static_cast<std::size_t>(std::max<int64_t>(member.startOffset, 0));
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (ReadLineStamp(std::string_view(text).substr(at, end - at), stamp)) return true;
    at = end + 1;
  }
  return false;
}

// A moment in the calendar's seconds (64 bits: no wrap) and back.
int64_t MomentSeconds(const LocalDateTime& t) {
  return ReferenceDay(t) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime MomentOf(int64_t seconds) {
  const int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t clock = seconds - day * 86400;
  const CalendarRecord date = DateOfDay(day);
  LocalDateTime t;
  t.year = date.year;
  t.month = date.month;
  t.day = date.day;
  t.hour = static_cast<int>(clock / 3600);
  t.minute = static_cast<int>(clock / 60 % 60);
  t.second = static_cast<int>(clock % 60);
  return t;
}

// What the family's files tell of each other's times, in calendar seconds.
struct MemberSpan {
  bool dated = false;  // a dated line was found at the start
  LineStamp stamp;
  int64_t first = 0;   // the time of that line
  int64_t end = 0;     // no line of the member lies later
  bool startKnown = false;
  int64_t start = 0;   // no line of the member lies earlier
};

// Gives a rotated member the reference its year-less dates are placed
// against, and its span. Its lines lie before `bound`, the first line of the
// member after it (or now): a firm limit. Its first line goes to the year
// that puts it nearest to the member's modification time without passing
// that limit. The modification time alone is not firm: a copy that did not
// keep it, a restored backup or a clock set back moves it, so the lines and
// the neighbour have the last word.
void PlaceRotatedMember(LogMember& member, MemberSpan& span, bool haveBound, int64_t bound, int64_t now) {
  const int64_t limitSeconds = haveBound ? bound : now;
  const int64_t modified = std::min(MomentSeconds(member.reference), limitSeconds);
  const LocalDateTime limit = MomentOf(limitSeconds);
  member.reference = MomentOf(modified);
  member.firmReference = modified == limitSeconds;
  if (!span.dated) {
    span.end = modified;
    return;
  }
  const LineStamp& f = span.stamp;
  const int64_t limitDay = ReferenceDay(limit);
  const int64_t changedDay = ReferenceDay(member.reference);
  const int64_t latest = DayNumber(YearNotAfter(f.month, f.day, limit), f.month, f.day);
  const int nearYear = YearNotAfter(f.month, f.day, member.reference);
  int64_t chosen = latest;
  int64_t distance = -1;
  for (int year = nearYear - 1; year <= nearYear + 1; ++year) {
    const int64_t day = DayNumber(year, f.month, f.day);
    if (day > limitDay) continue;
    const int64_t away = day > changedDay ? day - changedDay : changedDay - day;
    if (distance < 0 || away < distance) {
      chosen = day;
      distance = away;
    }
  }
  if (chosen == latest) {
    member.reference = limit;
    member.firmReference = true;
  } else {
    // The modification time's year: the first line's day, or the
    // modification time when that is later (a read that starts inside the
    // member, from an archive's place, then finds its later lines' year).
    member.reference = MomentOf(std::max(modified, chosen * 86400 + 86399));
    member.firmReference = false;
  }
  span.first = chosen * 86400 + f.clock;
  span.end = std::max(limitSeconds, span.first);
}

}  // namespace

std::vector<LogMember> FindLogFamily(const std::string& path, int64_t firstDay, int64_t lastDay,
                                     const LocalDateTime& now, int& skipped) {
  skipped = 0;
  const std::string live = ResolveCaseInsensitive(path);
  const PathParts parts = SplitPath(live);
  const std::string base = parts.name + parts.extension;
  std::vector<Candidate> found;
  FileSearch search;
  FoundFile entry;
  for (int err = FindFirst(parts.directory + "*.*", 0, search, entry); err == 0;
       err = FindNext(search, entry)) {
    Candidate c;
    if (!ParseRotatedName(base, entry.name, c.name)) continue;
    c.member.path = parts.directory + entry.name;
    c.member.gzip = c.name.gzip;
    c.member.live = false;
    if (GetFileStatus(c.member.path, c.member.status) != 0 || !c.member.status.regular) continue;
    c.member.reference = LocalTimeOfFile(c.member.status.modifiedSeconds);
    c.member.hasReference = true;
    found.push_back(std::move(c));
  }
  SortOldestFirst(found);

  LogMember current;
  current.path = live;
  current.reference = now;
  current.hasReference = true;
  const bool liveThere = GetFileStatus(live, current.status) == 0;

  std::vector<LogMember> members;
  for (Candidate& c : found) {
    const bool same = std::any_of(members.begin(), members.end(),
                                  [&](const LogMember& m) { return m.status.SameFile(c.member.status); }) ||
                      (liveThere && current.status.SameFile(c.member.status));
    if (!same) members.push_back(std::move(c.member));
  }
  if (liveThere) members.push_back(std::move(current));

  // The members' references and spans, from the youngest back: each one
  // ended before the first line of the one after it.
  const int64_t nowSeconds = MomentSeconds(now);
  std::vector<MemberSpan> spans(members.size());
  bool haveBound = false;
  int64_t bound = 0;
  for (std::size_t k = members.size(); k-- > 0;) {
    LogMember& member = members[k];
    MemberSpan& span = spans[k];
    span.dated = FirstStamp(member, span.stamp);
    if (member.live) {
      span.end = nowSeconds;
      if (span.dated) {
        DateClock clock(now, true);
        span.first = clock.Day(span.stamp.month, span.stamp.day) * 86400 + span.stamp.clock;
      }
    } else {
      PlaceRotatedMember(member, span, haveBound, bound, nowSeconds);
    }
    if (span.dated) {
      bound = span.first;
      haveBound = true;
    } else if (member.live) {
      bound = nowSeconds;
      haveBound = true;
    }
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    MemberSpan& span = spans[k];
    span.startKnown = span.dated || k > 0;
    span.start = span.dated ? span.first : (k > 0 ? spans[k - 1].end : 0);
  }

  // A member is read when one of its lines can fall on a day of the period;
  // so is the one before the first of them when that one begins inside the
  // period (a session begun in it and cut by the rotation is joined, and
  // belongs to its start day), and the one after the last of them when that
  // one may end inside the period or the day after (a session of the period
  // may run on into it). The live file is always read.
  auto dayOf = [](int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; };
  std::vector<bool> read(members.size(), false);
  std::size_t firstRead = members.size(), lastRead = 0;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const MemberSpan& span = spans[k];
    const bool beforePeriod = dayOf(span.end) < firstDay;
    const bool afterPeriod = span.startKnown && dayOf(span.start) > lastDay;
    if (members[k].live || (!beforePeriod && !afterPeriod)) {
      read[k] = true;
      if (!members[k].live || firstRead == members.size()) {
        firstRead = std::min(firstRead, k);
        lastRead = std::max(lastRead, k);
      }
    }
  }
  if (firstRead < members.size()) {
    if (firstRead > 0 && (!spans[firstRead].startKnown || dayOf(spans[firstRead].start) >= firstDay))
      read[firstRead - 1] = true;
    if (lastRead + 1 < members.size() && dayOf(spans[lastRead].end) <= lastDay + 1) read[lastRead + 1] = true;
  }
  std::vector<LogMember> chosen;
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (read[k]) {
      chosen.push_back(std::move(members[k]));
    } else {
      ++skipped;
    }
  }
  return chosen;
}

void KeepOwnedMembers(std::vector<LogMember>& family, const std::string& followLinks,
                      std::vector<std::string>& refused) {
  // The live log's owner; while there is no live log (just rotated away),
  // the owner of the log's directory, who makes the files in it.
  uint32_t owner = RunningUser();
  FileStatus directory;
  if (!family.empty() && GetFileStatus(SplitPath(family.front().path).directory + ".", directory) == 0)
    owner = directory.owner;
  for (const LogMember& m : family)
    if (m.live) owner = m.status.owner;
  std::erase_if(family, [&](LogMember& m) {
    if (m.live) return false;
    m.checked = true;
    m.mayBeLink = PathListed(followLinks, m.path);
    m.owner = owner;
    FileHandle file;
    RewriteRefusal refusal = RewriteRefusal::kNone;
    if (OpenOwnedInput(m.path, m.mayBeLink, owner, file, refusal) == 0) return false;
    refused.push_back(m.path + " " + RewriteRefusalText(refusal));
    return true;
  });
}

}  // namespace qorva
