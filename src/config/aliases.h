#pragma once

namespace qorva {

struct ConfigRun;

// Releases any loaded alias table and loads the file named by `aliases`.
void LoadAliases(ConfigRun& ctx);

}  // namespace qorva
