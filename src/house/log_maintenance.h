#pragma once

namespace qorva {

struct RunContext;

// Deletes, backs up, cuts or renames the section's log as configured.
void MaintainSectionLog(RunContext& ctx);
// Cuts the extra logs of the `cutlog` keyword.
void RunCutlogEntries(RunContext& ctx);

}  // namespace qorva
