#pragma once
// The scan's pipe, driven from the line source: every line goes to the
// parser of the mailer that wrote it, the parser's events to the session
// assembler, the assembler's records to the sink.
#include <cstdint>

#include "logs/scan_outcome.h"

namespace qorva {

struct ScanPipe;

// Which mailer wrote the lines: decided on long lines only, a short line
// counts as written by the mailer of the line before.
struct MailerModes {
  bool binkd = false;        // character 19 of the last long line was "["
  bool thirdMailer = false;  // characters 19-21 of the last long non-BinkD line were "GPM"
};

// Reads the log to its end, hands every session found to the sink and
// tells the diagnostics how far the scan is. Returns the sessions found and
// the BinkD leftovers; the rest of the outcome is the caller's to fill.
ScanOutcome RecognizeSessions(ScanPipe& pipe);

}  // namespace qorva
