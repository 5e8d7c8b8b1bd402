#include "reports/macro_store.h"

#include "core/run_context.h"

namespace qorva {

void StoreVariable(RunContext&, std::string_view, std::string_view) {}

}  // namespace qorva
