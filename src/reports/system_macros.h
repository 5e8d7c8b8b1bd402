#pragma once
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;

// Where a text comes from; decides which system macros apply.
inline constexpr int kMacrosInConfig = 0;        // values read from the configuration
inline constexpr int kMacrosInHelp = 1;          // help text lines ("@key", "@spc")
inline constexpr int kMacrosInSettingsAgain = 2; // settings after the total report ("@date")

// Replaces the system macros of a text: context 0 configuration values,
// 1 the help text, 2 settings re-expanded after the total report.
std::string ExpandSystemMacros(RunContext& ctx, std::string_view text, int context);

}  // namespace qorva
