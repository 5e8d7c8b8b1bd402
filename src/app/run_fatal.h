#pragma once
// How the run ends on an error: the reason on the console and in the
// self-log, then the help file at a terminal or a hint naming "--help"
// elsewhere. RunDiagnostics sends every subsystem's fatal error here.
#include <string_view>

namespace qorva {

struct RunContext;

// Shows "[?] " + entry 117 + ": " + the entry's text (entry 137 alone is a
// help request) and writes it to the self-log; then, at a terminal, the
// help file, else one line naming "qorva --help". Gives back the catalogue
// and ends the run with exit code 1.
[[noreturn]] void RunFatalError(RunContext& ctx, int entry);

// Puts the text (cut to 255 characters, so that a path in it stays whole)
// into catalogue entry 0 and calls RunFatalError(0).
[[noreturn]] void RunFatalText(RunContext& ctx, std::string_view text);

// Shows the help file (its first lines are the usage; without it entry 137
// and where it was looked for) and ends the run with `exitCode`: 1 for -h
// and -?, 0 for --help.
[[noreturn]] void ShowHelp(RunContext& ctx, int exitCode);

// "[?] " + what + ": #" + the DOS error number on the console and in the
// self-log, then the run ends at once with that number as the exit code (1
// when the number is 0). No help text.
[[noreturn]] void RunEndOnIoFailure(RunContext& ctx, std::string_view what, int dosError);

}  // namespace qorva
