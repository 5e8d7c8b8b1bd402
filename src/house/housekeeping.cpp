#include "house/housekeeping.h"

#include "core/run_context.h"

namespace qorva {

// Housekeeping is not built yet: these steps leave every file as it is.
void CreateFlagFiles(RunContext&, const std::string&) {}
void MaintainSectionLog(RunContext&) {}
void RunCutlogEntries(RunContext&) {}
bool UpdateDownloadCounters(RunContext&) { return true; }

}  // namespace qorva
