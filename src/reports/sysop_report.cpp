#include "core/run_context.h"
#include "reports/reports.h"

namespace qorva {

void WriteSysopReport(RunContext&) {}

}  // namespace qorva
