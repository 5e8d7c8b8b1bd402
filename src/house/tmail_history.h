#pragma once
// T-Mail's history file points into its log by byte offsets; after the log
// was cut the offsets are moved back by the bytes cut away.
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace qorva {

struct HouseRun;

// Whether the history's last record belongs to the log open in `log`:
// the log line at the record's offset must carry the record's time (the
// line's time + 2 seconds). False when the history cannot be opened, is
// refused as a file that may not be rewritten by name (a link, a file with
// other hard links, another user's file: told on the console and in the
// self-log), holds no whole record, or the times differ.
bool HistoryBelongsToLog(HouseRun& ctx, const std::string& historyFile, const FileHandle& log);

// Subtracts `cut` from the two log offsets of every record (a result below
// 0 becomes 0), each record written back in place. Nothing is done when the
// history cannot be opened; a failure to close it is shown on the console.
void CorrectHistory(HouseRun& ctx, const std::string& historyFile, int64_t cut);

}  // namespace qorva
