#pragma once
// The run driver: start-up, the section loop and the end of the run.
#include <cstdint>
#include <string>

namespace qorva {

struct RunContext;

// Runs QORVA with ctx.run.args; returns the exit code. Catches FatalExit.
int RunQorva(RunContext& ctx);

// The run time shown at shut-down, "hh:mm:ss" (hours modulo 24), from two
// ClockHundredths readings: (end - start + 1) div 100 seconds.
std::string ElapsedText(uint32_t startHundredths, uint32_t endHundredths);

}  // namespace qorva
