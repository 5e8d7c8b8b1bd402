#include "core/run_stop.h"

#include <csignal>
#include <string>

#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/text.h"
#include "platform/stop_signals.h"

namespace qorva {
namespace {

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + IntToText(signal);
  }
}

}  // namespace

void StopIfSignalled(Diagnostics& diagnostics) {
  const int signal = StopSignal();
  if (signal == 0) return;
  const std::string text = "Run stopped by " + SignalName(signal);
  // A progress line may be open; the note starts on a line of its own.
  diagnostics.ShowLine({});
  diagnostics.ShowLine("[?] " + text);
  diagnostics.Note(1, text);
  throw FatalExit{128 + signal};
}

}  // namespace qorva
