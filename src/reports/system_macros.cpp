#include "reports/system_macros.h"

#include "core/run_context.h"

namespace qorva {

std::string ExpandSystemMacros(RunContext&, std::string_view text, int) { return std::string(text); }

}  // namespace qorva
