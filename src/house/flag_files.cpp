#include "house/flag_files.h"

#include "core/run_context.h"

namespace qorva {

// Flag files are not built yet.
void CreateFlagFiles(RunContext&, const std::string&) {}

}  // namespace qorva
