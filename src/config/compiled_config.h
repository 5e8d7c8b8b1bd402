#pragma once
#include <string>

namespace qorva {

struct ConfigRun;

// Translates the configuration file into home directory + "QORVA.bin".
// Returns an error text for FatalText, empty on success.
std::string CompileConfig(ConfigRun& ctx, const std::string& path);

// Resets and fills the section's settings from "QORVA.bin".
void ReadCompiledConfig(ConfigRun& ctx, int section);

}  // namespace qorva
