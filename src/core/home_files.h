#pragma once
// The home directory and the program's directory. The home holds the
// sysop's files (configuration, compiled configuration, download list and
// marks); the language file, the help file and the templates are taken from
// the home when they lie there and otherwise from beside the program or
// from the installation's share/qorva, so an installed program keeps its
// shipped files where it was installed.
#include <string>
#include <string_view>

namespace qorva {

struct RunState;

// The home directory with a trailing "/": the QORVA_HOME value when it is
// set and not empty (a relative one taken from the current directory),
// else the program's directory.
std::string HomeDirectoryFrom(std::string_view homeVariable, std::string_view programDirectory);

// Where an installed program's shipped files lie: "PREFIX/share/qorva/"
// for a program in "PREFIX/bin/" (the layout of the Debian package and of
// `cmake --install`), else empty. The layout is found from the program's
// real place, so a copy installed under any prefix finds its own files.
std::string SharedDataDirectory(std::string_view programDirectory);

// The path of a shipped file, `relative` to the home: the home's file when
// it exists (whatever the case of its name), else the program directory's
// (a build directory), else the one in SharedDataDirectory, else the
// home's path as the name to report.
std::string FindHomeFile(const RunState& run, std::string_view relative);

}  // namespace qorva
