#pragma once
// What happens to a log after it was read: deleted, moved to the backup
// directory, cut down or renamed, as its `log` line says; and the extra
// logs of `cutlog`, cut once all sections are done.
#include <string>

namespace qorva {

struct HouseRun;

// Deletes, backs up, cuts or renames the section's log as configured.
void MaintainSectionLog(HouseRun& ctx);
// Cuts the extra logs of the `cutlog` keyword.
void RunCutlogEntries(HouseRun& ctx);

// `renext` (`byDate` false): the extension becomes today's day of the year,
// three digits. `renlog` (`byDate` true): the name becomes today's date
// "DD-MM-YY" + ".L" + the section number in two hexadecimal digits. An
// existing file of the new name is never replaced.
bool RenameLog(HouseRun& ctx, const std::string& path, int section, bool byDate);
// Moves the log into `backupDir` (nothing when it is empty), replacing an
// earlier copy there.
bool MoveLogToBackup(HouseRun& ctx, const std::string& logDir, const std::string& logName,
                     const std::string& backupDir);

}  // namespace qorva
