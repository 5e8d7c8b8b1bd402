#pragma once
// Ending the run on SIGINT, SIGTERM or SIGHUP. The signal handler only
// notes the signal; the run looks at the note at safe points and ends
// there, through the same path as a fatal error, so report files are never
// left half-written and the driver removes the work files.
namespace qorva {

class Diagnostics;

// When a stop signal was received: a console line and a self-log line
// naming it, then the run ends with exit code 128 + the signal number.
void StopIfSignalled(Diagnostics& diagnostics);

}  // namespace qorva
