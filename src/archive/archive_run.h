#pragma once
// A section with an `archive`: its log is read into the archive, only what
// the archive does not hold yet, and the section's store is then filled
// from the archive, so that its reports cover every session archived for
// the period, also those of logs that are gone.
#include "logs/scan_outcome.h"

namespace qorva {

struct ScanRun;

// Reads what is new in the section's log into its archive in one
// transaction, then fills the store with the archived sessions and files of
// the period. `logRead` is false when the log was not there: the reports
// are made from the archive alone. False when the archive cannot be used
// (not a QORVA archive, damaged, a write failed): the message names the
// file, the archive is left as it was and the section is skipped.
// `outcome` is what the scan of the log found (nothing when it was not read).
bool ScanWithArchive(ScanRun& ctx, bool logRead, ScanOutcome& outcome);

}  // namespace qorva
