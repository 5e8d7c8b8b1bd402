#pragma once
// Files the housekeeping rewrites, moves or removes by their name (a log it
// cuts, backs up, renames or deletes; Files.Bbs; the T-Mail history). In a
// directory other users can write, the name may be a link planted to make
// the run rewrite someone else's file: such a name is refused with a
// message that names it, unless the sysop allowed links at that path.
#include <string>

#include "platform/file_handle.h"

namespace qorva {

struct HouseRun;

enum class NamedFileResult { kOpened, kMissing, kRefused };

// Opens `path` as OpenForRewrite does (`write` for changes in place). A
// link is followed only when the path is listed in QORVA_FOLLOW_LINKS;
// `target` is the file's real path then, else `path`. A refusal is written
// to the console and the self-log: "<path> is a symbolic link, left as it
// is" and so on.
NamedFileResult OpenNamedFile(HouseRun& ctx, const std::string& path, bool write, FileHandle& file,
                              std::string& target);

// The same check for a file only moved or removed by name: true when it
// may be (a missing file too, whose own step then reports it), with
// `target` the path to act on.
bool MayActOnNamedFile(HouseRun& ctx, const std::string& path, std::string& target);

}  // namespace qorva
