#pragma once
// Cutting a log down to its newest part, by size or by date.
#include <cstdint>
#include <string>

namespace qorva {

struct HouseRun;

// Cuts the file at `path`. A `threshold` above 0 is size mode: a file of at
// least `threshold` KB keeps its last `keep` KB, from the first line end at
// or after that point on, or all of it when `keep` exceeds its size (a
// threshold of 1 or a keep of 0 or below does nothing). A threshold of 0
// or below is date mode: the file is cut in front of its first line dated
// -threshold days ago or later. When `historyFile` is not empty, T-Mail's
// history is corrected after the cut if it belongs to this log. True when
// the file was cut.
//
// The kept part goes to a temporary file in the same directory, bytes the
// mailer appends meanwhile included, and replaces the log in one rename; on
// any failure the log stays as it was.
bool CutLog(HouseRun& ctx, const std::string& path, int32_t threshold, int32_t keep,
            const std::string& historyFile);

}  // namespace qorva
