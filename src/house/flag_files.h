#pragma once
#include <string>

namespace qorva {

struct RunContext;

// Creates the flag files named by the `flag` setting.
void CreateFlagFiles(RunContext& ctx, const std::string& flag);

}  // namespace qorva
