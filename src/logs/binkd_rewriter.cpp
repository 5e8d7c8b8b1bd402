#include "logs/binkd_rewriter.h"

#include "core/run_context.h"

namespace qorva {

void ResetBinkdSlots(RunContext&) {}
void ReportBinkdLeftovers(RunContext&) {}

}  // namespace qorva
