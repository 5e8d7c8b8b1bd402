/*
 * Derives the home and shared directories and looks up shipped files in them; names are joined on
 * without a separator, so each directory must already end in a slash.
 */
#include "core/home_files.h"

#include "core/run_state.h"
#include "platform/files.h"

namespace qorva {

std::string HomeDirectoryFrom(std::string_view homeVariable, std::string_view programDirectory) {
  if (homeVariable.empty()) return WithTrailingSlash(programDirectory);
  return WithTrailingSlash(ExpandPath(homeVariable));
}

std::string SharedDataDirectory(std::string_view programDirectory) {
  constexpr std::string_view kBin = "/bin/";
  // The size test comes first because the unsigned subtraction would wrap on a shorter path.
  if (programDirectory.size() < kBin.size() ||
      programDirectory.substr(programDirectory.size() - kBin.size()) != kBin)
    return {};
  // The + 1 keeps the slash before "bin": "/usr/bin/" gives 9 - 5 + 1 = 5 characters, "/usr/".
  std::string prefix(programDirectory.substr(0, programDirectory.size() - kBin.size() + 1));
  return prefix + "share/qorva/";
}

std::string FindHomeFile(const RunState& run, std::string_view relative) {
  const std::string inHome = ResolveCaseInsensitive(run.homeDirectory + std::string(relative));
  if (FileExists(inHome)) return inHome;
  for (const std::string& directory : {run.programDirectory, SharedDataDirectory(run.programDirectory)}) {
    // An empty directory would turn the lookup into one relative to the current directory.
    if (directory.empty() || directory == run.homeDirectory) continue;
    const std::string shipped = ResolveCaseInsensitive(directory + std::string(relative));
    if (FileExists(shipped)) return shipped;
  }
  return inHome;
}

}  // namespace qorva
