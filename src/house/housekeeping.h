#pragma once
#include <string>

namespace qorva {

struct RunContext;

// Creates the flag files named by the `flag` setting.
void CreateFlagFiles(RunContext& ctx, const std::string& flag);
// Deletes, backs up, cuts or renames the section's log as configured.
void MaintainSectionLog(RunContext& ctx);
// Cuts the extra logs of the `cutlog` keyword.
void RunCutlogEntries(RunContext& ctx);
// Updates the download counters; false when the update failed.
bool UpdateDownloadCounters(RunContext& ctx);

}  // namespace qorva
