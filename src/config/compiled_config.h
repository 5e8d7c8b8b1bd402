#pragma once
#include <string>

namespace qorva {

struct RunContext;

// Translates the configuration file into home directory + "QORVA.bin".
// Returns an error text for FatalText, empty on success.
std::string CompileConfig(RunContext& ctx, const std::string& path);

// Resets and fills the section's settings from "QORVA.bin".
void ReadCompiledConfig(RunContext& ctx, int section);

}  // namespace qorva
