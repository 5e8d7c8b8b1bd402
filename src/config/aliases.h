#pragma once

namespace qorva {

struct RunContext;

// Releases any loaded alias table and loads the file named by `aliases`.
void LoadAliases(RunContext& ctx);

}  // namespace qorva
