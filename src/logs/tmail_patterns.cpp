#include "logs/tmail_patterns.h"

#include "core/run_context.h"

namespace qorva {

void LoadTmailPatterns(RunContext&) {}

}  // namespace qorva
