#include "config/section_settings.h"

#include "core/run_context.h"

namespace qorva {

void EvaluateSection(RunContext&, int) {}

}  // namespace qorva
