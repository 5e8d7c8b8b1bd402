#pragma once
// What the posting takes from the run: the clock, the diagnostics to speak
// and fail through, the section's settings, the run state (message serial,
// posting outcome), the posting's own state, and the reports written in
// this run with the names their files have. The run builds it.
#include <functional>
#include <map>
#include <string>

#include "config/address.h"
#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "post/post_state.h"

namespace qorva {

struct PostRun {
  Platform& platform;
  Diagnostics& diagnostics;
  const MessageCatalogue& catalogue;
  const ConfigState& config;
  RunState& run;
  PostState& post;
  // The report files written in this run, by path, as they were written:
  // only these are posted; the posting empties it.
  std::map<std::string, std::string>& writtenReports;
  // The file a report of a kind (kReportTotal ... kReportLast) is written to.
  std::function<std::string(int kind)> reportFileName;

  operator AddressNaming() const { return {catalogue, config}; }
};

}  // namespace qorva
