#include "house/log_maintenance.h"

#include "core/run_context.h"

namespace qorva {

// Log maintenance is not built yet: the logs stay as they are.
void MaintainSectionLog(RunContext&) {}
void RunCutlogEntries(RunContext&) {}

}  // namespace qorva
