#pragma once
// What reading the configuration and evaluating a section take from the
// run: the clock, the diagnostics to speak and fail through, the self-log
// settings the configuration sets, the run state the command line and the
// section fill, and the configuration's own state. The run builds it.
#include <functional>
#include <string>
#include <string_view>

#include "config/address.h"
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/run_state.h"
#include "core/self_log.h"
#include "platform/platform.h"

namespace qorva {

struct ConfigRun {
  Platform& platform;
  Diagnostics& diagnostics;
  const MessageCatalogue& catalogue;
  SelfLog& selfLog;  // `selflog` and -x set its level and character set
  RunState& run;
  ConfigState& config;
  // The system macros of a configuration value expanded (`context` as the
  // template reader gives it); the macros belong to the reports.
  std::function<std::string(std::string_view text, int context)> expandSystemMacros;
  // Called once, when the first section's settings are in force: what the
  // log readers take from the configuration is loaded then.
  std::function<void()> firstSettingsReady;

  operator AddressNaming() const { return {catalogue, config}; }
};

}  // namespace qorva
