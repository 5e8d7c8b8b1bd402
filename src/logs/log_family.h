#pragma once
// A rotated log family: the file the mailer writes and the copies logrotate
// left beside it ("binkd.1", "binkd.2.gz", "binkd-20261201",
// "binkd-20261201.gz"), found in the log's directory and put oldest first,
// so that the line source reads them as one log.
#include <cstdint>
#include <string>
#include <vector>

#include "logs/line_source.h"

namespace qorva {

// What a rotated copy's name says of its age, or false when `name` is no
// member of the family of `base` (compared ignoring ASCII case): ".N" (a
// larger N is older), "-YYYYMMDD" with up to six more digits of the time
// (a larger number is younger), each optionally with ".gz". For a `base`
// with an extension the number or date may also stand before it
// ("binkd.1.log", "binkd-20261201.log": logrotate's `extension` option).
struct RotatedName {
  bool dated = false;  // "-YYYYMMDD..." rather than ".N"
  uint64_t number = 0; // N, or the digits of the date
  bool gzip = false;
};
bool ParseRotatedName(const std::string& base, const std::string& name, RotatedName& parsed);

// The members of the family of `path`, oldest first; the live file, when it
// is there, comes last. The same file under two names is read once. Each
// member gets the reference its year-less dates are placed against (see
// core/date_clock.h): now for the live file; for a rotated one the first
// line of the member after it, or its modification time when that agrees
// with its own first line. A rotated member none of whose lines can fall on
// the days `firstDay` to `lastDay` (days since 1970-01-01) is left out
// unless a session of those days may have begun or ended in it (it is the
// neighbour of a member read); `skipped` counts the members left out.
std::vector<LogMember> FindLogFamily(const std::string& path, int64_t firstDay, int64_t lastDay,
                                     const LocalDateTime& now, int& skipped);

// Leaves out the rotated members that may not be read, as the live log
// would not be: a symbolic link (unless its path is listed in
// `followLinks`, QORVA_FOLLOW_LINKS), anything but a regular file, a file
// with other hard links, or one owned by neither the live log's owner
// (without a live log, the log directory's) nor the running user (someone who can write the log's directory could
// otherwise have another user's file read into the reports). Each one left
// out is named in `refused` ("PATH is a symbolic link"); the members kept
// are marked to be opened with the same checks.
void KeepOwnedMembers(std::vector<LogMember>& family, const std::string& followLinks,
                      std::vector<std::string>& refused);

}  // namespace qorva
