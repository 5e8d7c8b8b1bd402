#pragma once
// The one exception type that crosses subsystem boundaries, and the ways a
// subsystem ends the run through its Diagnostics. Only main() and the
// in-process test driver catch FatalExit, restore the console and return
// the exit code it carries.
#include <string>
#include <string_view>

namespace qorva {

class Diagnostics;

struct FatalExit {
  int exitCode;
  // What ended the run, for the last line on standard error; when empty the
  // console's last "[?] " line says it.
  std::string message = {};
  // A request for the help text ends the run without an error.
  bool helpRequest = false;
};

// Ends the run with catalogue entry `entry` as the error (entry 137 alone
// is a help request): "[?] " + entry 117 + ": " + the entry's text on the
// console and in the self-log, then the help hint; exit code 1.
[[noreturn]] void FatalError(Diagnostics& diagnostics, int entry);

// The same with a text of its own, cut to 255 characters so that a path in
// it stays whole.
[[noreturn]] void FatalText(Diagnostics& diagnostics, std::string_view text);

// An input/output failure that no rule handles (a write to a file that was
// already open failed): "[?] " + what + ": #" + the DOS error number on the
// console and in the self-log, then the run ends at once with that number
// as the exit code (1 when the number is 0). No help text.
[[noreturn]] void EndOnIoFailure(Diagnostics& diagnostics, std::string_view what, int dosError);

}  // namespace qorva
