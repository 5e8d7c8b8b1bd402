/*
 * Leaves each line unchanged and replays none; only the slots' state is ever reset.
 */
#include "logs/binkd_rewriter.h"

#include "core/run_context.h"

namespace qorva {

void RewriteBinkdLine(RunContext&, std::string&) {}

std::string NextReplayLine(BinkdSlots& slots) {
  slots.replaySlot = 0;
  return {};
}

// Whatever the slots still held is dropped here without a report.
void ResetBinkdSlots(RunContext& ctx) { ctx.logs.binkd = BinkdSlots{}; }
void ReportBinkdLeftovers(RunContext&) {}

}  // namespace qorva
