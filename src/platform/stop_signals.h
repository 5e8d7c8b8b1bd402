#pragma once
// How the run reacts to signals. SIGPIPE and SIGXFSZ are ignored, so a
// console reader that went away or a file grown past the size limit turns
// into a failed write that the program reports. SIGINT, SIGTERM and SIGHUP
// only note the signal; the run checks the note at safe points (each block
// of the log, each report line, each wait) and ends cleanly there. A second
// such signal ends the program at once.

namespace qorva {

void InstallStopSignals();

// The number of the first stop signal received, or 0.
int StopSignal();

// Forgets a received stop signal and installs the handlers again (tests).
void ResetStopSignal();

}  // namespace qorva
