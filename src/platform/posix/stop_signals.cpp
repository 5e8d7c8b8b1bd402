#include "platform/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace qorva {
namespace {

// The only state a signal handler may safely touch.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void NoteStopSignal(int signal) {
  if (gStopSignal == 0) gStopSignal = signal;
}

void Handle(int signal) {
  // A signal ignored by whoever started the run (nohup ignores SIGHUP)
  // stays ignored.
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns at once. SA_RESETHAND: the
  // next signal of the kind takes its default effect, so a run stuck
  // between two safe points can still be ended.
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) Handle(signal);
}

int StopSignal() { return gStopSignal; }

void ResetStopSignal() {
  gStopSignal = 0;
  InstallStopSignals();
}

}  // namespace qorva
