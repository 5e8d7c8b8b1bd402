#pragma once

namespace qorva {

struct RunContext;

// Reads the section's log and stores every session of the period.
void ScanLog(RunContext& ctx);

}  // namespace qorva
