#pragma once
// What a scan of a section's log tells the steps that come after it
// (housekeeping, the archive, the driver): read once the scan has ended,
// instead of reaching into the scan's own state.
#include <cstdint>

#include "logs/line_source.h"

namespace qorva {

struct ScanOutcome {
  int64_t sessions = 0;                  // sessions the scan found
  LogChange change = LogChange::kNone;   // how the log changed while it was read
  bool thirdMailer = false;              // the last lines read were the third mailer's
  // Times of the earliest and latest session line scanned: the part of the
  // period the logs cover.
  bool covered = false;
  int32_t coveredFrom = 0;
  int32_t coveredTo = 0;
  // BinkD connections the server manager took that no session took over,
  // and sessions held back past the bounds: written to the self-log.
  int64_t leftovers = 0;
  // Where the scan stopped reading the last file of the log (its size when
  // it was opened); -1 when that file was never opened.
  int64_t readTo = -1;
};

}  // namespace qorva
