#pragma once
// Everything one run holds, passed down instead of globals. Each member is a
// plain struct owned by one subsystem; a function takes the narrowest part
// it needs.
#include "app/run_diagnostics.h"
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/console.h"
#include "core/run_state.h"
#include "core/self_log.h"
#include "house/house_state.h"
#include "logs/logs_state.h"
#include "platform/platform.h"
#include "post/post_state.h"
#include "reports/reports_state.h"

namespace qorva {

struct RunContext {
  explicit RunContext(Platform& p) : platform(p), diagnostics(*this), logs(diagnostics) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
  Platform& platform;
  Console console;
  SelfLog selfLog;
  MessageCatalogue catalogue;
  RunState run;
  ConfigState config;    // compiled configuration, section settings, aliases
  RunDiagnostics diagnostics;  // how subsystems speak; before the states that keep it
  LogsState logs;        // store, reader, recognizers
  ReportsState reports;  // macro store, template state, report tables
  PostState post;        // packet writer state
  HouseState house;      // housekeeping state
};

}  // namespace qorva
