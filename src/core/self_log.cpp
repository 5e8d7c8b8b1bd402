#include "core/self_log.h"

#include "core/run_context.h"

namespace qorva {

void SelfLogOpen(RunContext&, std::string_view) {}
void SelfLogWrite(RunContext&, int, std::string_view) {}

}  // namespace qorva
