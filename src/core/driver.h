#pragma once
// The run driver: start-up, the section loop and the end of the run.

namespace qorva {

struct RunContext;

// Runs QORVA with ctx.run.args; returns the exit code. Catches FatalExit.
int RunQorva(RunContext& ctx);

}  // namespace qorva
