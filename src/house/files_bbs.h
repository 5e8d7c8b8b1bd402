#pragma once
// Download counters in the file-area list Files.Bbs: one line per file, the
// file name, then a description whose first word may hold a counter such
// as [07].
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace qorva {

struct HouseRun;

// Whether the Files.Bbs line describes `name`: it starts with the name, in
// any case, followed by a blank, a tab or the end of the line (TOOL.ZIPX is
// not TOOL.ZIP).
bool IsLineOfFile(std::string_view line, std::string_view name);

// Raises the counter of a line that starts with a name of `nameLength`
// characters: the first run of digits in the first word of the description
// goes up by one, keeping at least its number of digits ([09] -> [10],
// [99] -> [100]). A line without a description is padded to 13 characters
// and gets `zerocounter`; a first word without digits gets `zerocounter`
// and a blank in front. False when no counter could be found even then
// (a `zerocounter` without digits).
bool RaiseCounter(std::string& line, std::size_t nameLength, std::string_view zerocounter);

// Raises the counter of `name` in the Files.Bbs at `filesBbs`. The new list
// is written completely to a temporary file beside it, the old one kept as
// Files.BAK (removed with `nobackup`), and the new one renamed into place
// in one step; on any failure the Files.Bbs stays as it was. `beforeRename`
// is told the new file just before it takes the old one's place. A stop
// signal is heard at every line; it leaves the Files.Bbs as it was.
void UpdateFilesBbs(HouseRun& ctx, const std::string& filesBbs, const std::string& name,
                    std::string_view zerocounter, bool nobackup,
                    const std::function<void(const FileStatus&)>& beforeRename = nullptr);

}  // namespace qorva
