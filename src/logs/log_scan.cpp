#include "logs/log_scan.h"

#include "core/run_context.h"

namespace qorva {

void ScanLog(RunContext&) {}

}  // namespace qorva
