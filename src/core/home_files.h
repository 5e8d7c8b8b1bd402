#pragma once
// The home directory and the program's directory. The home holds the
// sysop's files (configuration, compiled configuration, download list and
// marks); the language file, the help file and the templates are taken from
// the home when they lie there and otherwise from beside the program, so an
// installed program keeps its shipped files where it was installed.
#include <string>
#include <string_view>

namespace qorva {

struct RunState;

// The home directory with a trailing "/": the QORVA_HOME value when it is
// set and not empty (a relative one taken from the current directory),
// else the program's directory.
std::string HomeDirectoryFrom(std::string_view homeVariable, std::string_view programDirectory);

// The path of a shipped file, `relative` to the home: the home's file when
// it exists (whatever the case of its name), else the program directory's,
// else the home's path as the name to report.
std::string FindHomeFile(const RunState& run, std::string_view relative);

}  // namespace qorva
