/*
 * Chooses the home directory and finds shipped files there first, then beside the program,
 * whatever the case of their names.
 */
#include "core/home_files.h"

#include "core/run_state.h"
#include "platform/files.h"

namespace qorva {

std::string HomeDirectoryFrom(std::string_view homeVariable, std::string_view programDirectory) {
  if (homeVariable.empty()) return WithTrailingSlash(programDirectory);
  return WithTrailingSlash(ExpandPath(homeVariable));
}

std::string FindHomeFile(const RunState& run, std::string_view relative) {
  const std::string inHome = ResolveCaseInsensitive(run.homeDirectory + std::string(relative));
  // With no separate program directory the home path is returned unchecked, so the caller must
  // still expect a missing file.
  if (run.programDirectory.empty() || run.programDirectory == run.homeDirectory || FileExists(inHome))
    return inHome;
  const std::string beside = ResolveCaseInsensitive(run.programDirectory + std::string(relative));
  return FileExists(beside) ? beside : inHome;
}

}  // namespace qorva
