#pragma once
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;

// Replaces the system macros of a text: context 0 configuration values,
// 1 the help text, 2 settings re-expanded after the total report.
std::string ExpandSystemMacros(RunContext& ctx, std::string_view text, int context);

}  // namespace qorva
