#pragma once
// The command line: every option is checked once at start-up, before the
// configuration is read.
#include <string>

namespace qorva {

struct RunContext;

// Checks ctx.run.args and fills ctx.run.options; applies -c (the
// configuration path) and -d (kilo, unit case, free-space query). A help
// request shows the help (exit 1); an unknown or repeated option letter is
// fatal. Unknown sub-letters of -d, -g and -z give a warning line on the
// console and are held for the self-log until it is named.
void ParseCommandLine(RunContext& ctx);

// True when the arguments ask for an export of the archive ("--export"):
// the console then speaks on standard error, standard output takes the
// export.
bool WantsExport(const RunContext& ctx);

// Sets the run's modes from the arguments before anything is shown:
// "--check", "--list", "--quiet".
void ReadRunModes(RunContext& ctx);

// True when the arguments ask for a report file shown in UTF-8
// ("--utf8 FILE" or "--utf8=FILE"); `file` is its name (empty when none
// was given).
bool WantsUtf8File(const RunContext& ctx, std::string& file);

// True when the arguments ask for the version text only ("--version").
bool WantsVersionOnly(const RunContext& ctx);

}  // namespace qorva
