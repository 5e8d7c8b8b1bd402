#pragma once

namespace qorva {

struct RunContext;

// Evaluates the settings in force for a section (255 is the global one).
void EvaluateSection(RunContext& ctx, int section);

}  // namespace qorva
