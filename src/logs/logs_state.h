#pragma once
// State of the log-reading subsystem: the paged store, the reader and the
// recognizers.
#include "logs/log_reader.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/tmail_patterns.h"
#include "logs/tmail_recognizer.h"

namespace qorva {

struct LogsState {
  PagedStore store;
  LogReader reader;
  ScanCounters scan;
  TmailPatterns patterns;
  MailerModes modes;
  LocalDateTime today;  // "today" for the year of log lines, taken when a scan starts
};

}  // namespace qorva
