#include "house/download_counters.h"

#include "core/run_context.h"

namespace qorva {

// Download counters are not built yet.
bool UpdateDownloadCounters(RunContext&) { return true; }

}  // namespace qorva
