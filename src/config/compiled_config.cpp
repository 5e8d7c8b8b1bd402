#include "config/compiled_config.h"

#include "core/run_context.h"

namespace qorva {

std::string CompileConfig(RunContext&, const std::string&) { return {}; }
void ReadCompiledConfig(RunContext&, int) {}

}  // namespace qorva
