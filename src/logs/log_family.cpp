#include "logs/log_family.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/text.h"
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

int32_t CalendarSeconds(const LocalDateTime& t) {
  return DateToSeconds(CalendarRecord{t.year, t.month, t.day, t.hour, t.minute, t.second});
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

std::vector<LogMember> FindLogFamily(const std::string& path, int32_t periodStart, int32_t periodEnd,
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
  int64_t olderChange = -1;  // last change of the member before, in calendar seconds
  for (Candidate& c : found) {
    const bool same = std::any_of(members.begin(), members.end(),
                                  [&](const LogMember& m) { return m.status.SameFile(c.member.status); }) ||
                      (liveThere && current.status.SameFile(c.member.status));
    const int32_t changed = CalendarSeconds(c.member.reference);
    const bool beforePeriod = changed < periodStart;
    // The period's end lies in the year before its start when its date is
    // later in the year than today (the default period, 01/01-31/12): it
    // then bounds nothing here.
    const bool afterPeriod = periodEnd >= periodStart && olderChange > periodEnd;
    olderChange = changed;
    if (same) continue;
    if (beforePeriod || afterPeriod) {
      ++skipped;
      continue;
    }
    members.push_back(std::move(c.member));
  }
  if (liveThere) members.push_back(std::move(current));
  return members;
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
