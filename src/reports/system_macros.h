#pragma once
#include <string>
#include <string_view>

namespace qorva {

class Platform;
struct MessageCatalogue;

// Where a text comes from; decides which system macros apply.
inline constexpr int kMacrosInConfig = 0;        // values read from the configuration
inline constexpr int kMacrosInHelp = 1;          // help text lines ("@key", "@spc")
inline constexpr int kMacrosInSettingsAgain = 2; // settings after the total report ("@date")

// What the system macros show.
struct SystemMacroSource {
  Platform& platform;
  const MessageCatalogue& catalogue;
  std::string_view programFileName;
  std::string_view firstPeriod;  // the report period, for "@date" (context 2)
  std::string_view lastPeriod;
};

// Replaces the system macros of a text: context 0 configuration values,
// 1 the help text, 2 settings re-expanded once the report period is known.
std::string ExpandSystemMacros(const SystemMacroSource& source, std::string_view text, int context);

}  // namespace qorva
