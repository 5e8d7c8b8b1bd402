#include "logs/paged_store.h"

#include "core/run_context.h"

namespace qorva {

void AllocateStore(RunContext&) {}
void ClearSessionFiles(RunContext&) {}
void ReleaseStore(RunContext&) {}

}  // namespace qorva
