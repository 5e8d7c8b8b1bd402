#pragma once
// The run as the reports see it: the pieces of it they read or write, and
// the few services of the layers below that the run provides. Built by the
// application for every section; call bodies read `ctx.config.settings`,
// `ctx.run`, `ctx.store` as they would on the whole run.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "config/address.h"
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/run_state.h"
#include "logs/link_sightings.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "platform/platform.h"

namespace qorva {

struct SectionMetrics;
struct SectionSettings;
class MacroScope;

// What the reports ask of the run beyond its state: the address texts of
// the configuration (aliases) and the progress display of the console.
class ReportServices {
 public:
  virtual ~ReportServices() = default;
  // The address as the reports show it, with or without alias.
  virtual std::string AddressText(const FtnAddress& address, bool forcePoint, bool useAlias) const = 0;
  // "[ ] message:   %" and the percentages drawn in place.
  virtual void ProgressOpen(std::string_view message) = 0;
  virtual void ProgressStep(int every, int64_t total, int64_t done) = 0;
  virtual void ProgressClose(bool ok) = 0;
};

// What the run learns from the reports beyond their files.
struct ReportOutcome {
  bool linksUnreadable = false;  // binkd's configuration could not be read (exit code 3)
};

struct ReportRun {
  Platform& platform;
  Diagnostics& diagnostics;
  const MessageCatalogue& catalogue;
  const ConfigState& config;
  const RunState& run;
  PagedStore& store;               // the section's sessions, file records
  const ScanCounters& scan;        // the part of the period the logs cover
  const LinkSightings& sightings;  // when each remote was last seen
  const RemoteUtf8Texts& utf8Texts;  // sysops and mailers sent in UTF-8
  // The text of every report completed since the last posting that the
  // section posts, by its path (see ReportFile).
  std::map<std::string, std::string>& writtenReports;
  ReportServices& services;
  ReportOutcome& outcome;
};

// What each report is made from: the section's metrics, the report's own
// macro scope and the section's settings.
struct ReportInputs {
  const SectionMetrics& metrics;
  MacroScope& macros;
  const SectionSettings& settings;
};

inline std::string AddressText(const ReportRun& ctx, const FtnAddress& address, bool forcePoint, bool useAlias) {
  return ctx.services.AddressText(address, forcePoint, useAlias);
}
inline void ProgressOpen(ReportRun& ctx, std::string_view message) { ctx.services.ProgressOpen(message); }
inline void ProgressStep(ReportRun& ctx, int every, int64_t total, int64_t done) {
  ctx.services.ProgressStep(every, total, done);
}
inline void ProgressClose(ReportRun& ctx, bool ok) { ctx.services.ProgressClose(ok); }

}  // namespace qorva
