#pragma once
#include <string_view>

namespace qorva {

struct RunContext;

// Sets a template variable or macro for the rest of the run.
void StoreVariable(RunContext& ctx, std::string_view name, std::string_view value);

}  // namespace qorva
