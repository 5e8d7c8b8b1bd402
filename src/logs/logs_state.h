#pragma once
// State of the log-reading subsystem: the paged store, the scan's pipe and the
// parsers' state.
#include <vector>

#include "core/date_clock.h"
#include "logs/line_source.h"
#include "logs/link_sightings.h"
#include "logs/log_pipe.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/tmail_patterns.h"

namespace qorva {

struct LogsState {
  explicit LogsState(Diagnostics& diagnostics) : store(diagnostics) {}
  PagedStore store;
  LineSource source;        // the log being scanned
  ScanCounters scan;
  TmailPatterns patterns;
  MailerModes modes;        // which mailer wrote the last lines
  // The year of log lines: set to "today" when a scan starts, and to each
  // rotated file's reference when that file begins.
  DateClock clock;
  // The files of a rotated log, oldest first, as the driver found them;
  // empty for a single log (the run's logPath).
  std::vector<LogMember> family;
  // When each remote was last seen in the logs read into the store.
  LinkSightings sightings;
  RemoteUtf8Texts utf8Texts;
};

}  // namespace qorva
