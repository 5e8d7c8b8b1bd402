#pragma once
// What the housekeeping steps take from the run: the clock, the
// diagnostics to speak and fail through, the section's settings, the run
// state (paths, section, download bookkeeping) and what the section's scan
// found. The run builds it.
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/run_state.h"
#include "logs/scan_outcome.h"
#include "platform/platform.h"

namespace qorva {

struct HouseRun {
  Platform& platform;
  Diagnostics& diagnostics;
  const MessageCatalogue& catalogue;
  const ConfigState& config;
  RunState& run;
  const ScanOutcome& scan;
};

}  // namespace qorva
