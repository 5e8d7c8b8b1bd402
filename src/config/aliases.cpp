#include "config/aliases.h"

#include "core/run_context.h"

namespace qorva {

void LoadAliases(RunContext&) {}

}  // namespace qorva
