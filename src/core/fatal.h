#pragma once
// The one exception type that crosses subsystem boundaries. FatalError and
// FatalText show the error and the help file, then throw it; only main() and
// the in-process test driver catch it, restore the console and return the
// exit code it carries.
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;

struct FatalExit {
  int exitCode;
  // What ended the run, for the last line on standard error; when empty the
  // console's last "[?] " line says it.
  std::string message = {};
  // A request for the help text ends the run without an error.
  bool helpRequest = false;
};

// Shows "[?] " + entry 117 + ": " + the entry's text (entry 137 alone is a
// help request) and writes it to the self-log; then, at a terminal, the
// help file, else one line naming "qorva --help". Gives back the catalogue
// and ends the run with exit code 1.
[[noreturn]] void FatalError(RunContext& ctx, int entry);

// Puts the text (cut to 255 characters, so that a path in it stays whole)
// into catalogue entry 0 and calls FatalError(0).
[[noreturn]] void FatalText(RunContext& ctx, std::string_view text);

// Shows the help file (its first lines are the usage; without it entry 137
// and where it was looked for) and ends the run with `exitCode`: 1 for -h
// and -?, 0 for --help.
[[noreturn]] void ShowHelp(RunContext& ctx, int exitCode);

// An input/output failure that no rule handles (a write to a file that was
// already open failed): "[?] " + what + ": #" + the DOS error number on the
// console and in the self-log, then the run ends at once with that number as the exit code (1
// when the number is 0). No help text.
[[noreturn]] void EndOnIoFailure(RunContext& ctx, std::string_view what, int dosError);

}  // namespace qorva
