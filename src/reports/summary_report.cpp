#include "core/run_context.h"
#include "reports/reports.h"

namespace qorva {

void SummaryReport(RunContext&) {}

}  // namespace qorva
