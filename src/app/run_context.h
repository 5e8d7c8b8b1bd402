#pragma once
// Everything one run holds, passed down instead of globals. Each member is a
// plain struct owned by one subsystem. Only the run itself (src/app) sees
// the whole; it hands each subsystem the view of it that the subsystem
// takes (its diagnostics, its self-log writer, its view of references),
// which is also how a RunContext converts where such a view is asked for.
#include "app/run_diagnostics.h"
#include "config/address.h"
#include "config/config_run.h"
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/console.h"
#include "core/download_list.h"
#include "core/open_log.h"
#include "core/run_state.h"
#include "core/self_log.h"
#include "house/house_run.h"
#include "house/house_state.h"
#include "logs/log_scan.h"
#include "logs/logs_state.h"
#include "logs/scan_outcome.h"
#include "platform/platform.h"
#include "post/post_run.h"
#include "post/post_state.h"
#include "reports/reports_state.h"

namespace qorva {

struct RunContext {
  explicit RunContext(Platform& p);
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
  ScanOutcome scan;      // what the section's scan found, for the steps after it

  // The subsystems' views of the run.
  ConfigRun configRun;
  HouseRun houseRun;
  PostRun postRun;
  ScanRun scanRun;

  operator Diagnostics&() { return diagnostics; }
  operator SelfLogWriter() { return {selfLog, console, catalogue, platform}; }
  operator LogOpenContext() { return {diagnostics, platform}; }
  operator DownloadBooks() { return {diagnostics, run}; }
  operator AddressNaming() const { return {catalogue, config}; }
  operator ConfigRun&() { return configRun; }
  operator HouseRun&() { return houseRun; }
  operator PostRun&() { return postRun; }
  operator ScanRun&() { return scanRun; }
};

}  // namespace qorva
