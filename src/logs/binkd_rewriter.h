/*
 * Declares the reset and leftover report for a run's BinkD slots.
 */
#pragma once

namespace qorva {

struct RunContext;

void ResetBinkdSlots(RunContext& ctx);
void ReportBinkdLeftovers(RunContext& ctx);

}  // namespace qorva
