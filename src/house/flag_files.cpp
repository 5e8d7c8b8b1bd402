#include "house/flag_files.h"

#include "core/diagnostics.h"
#include "core/text.h"
#include "house/house_run.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// Creates the flag empty, or empties the one that is there. A link or
// anything but a regular file under the name is refused, never followed.
bool RaiseFlag(const std::string& path) {
  FileHandle file;
  if (OpenOrCreateForWrite(path, false, 0644, file) != 0) return false;
  const bool ok = file.Truncate(0) == 0;
  return file.Close() == 0 && ok;
}

}  // namespace

void CreateFlagFiles(HouseRun& ctx, const std::string& flag, bool posted) {
  if (flag.empty() || !posted) return;
  static const CharSet kSeparators = MakeCharSet(" \t;");
  std::string directory;
  std::size_t pos = 0;
  while (pos < flag.size()) {
    std::string path = SlashPath(NextWord(flag, pos, kSeparators));
    if (path.empty()) continue;
    const std::string own = SplitPath(path).directory;
    if (own.empty()) {
      path = directory + path;
    } else if (directory.empty()) {
      directory = own;
    }
    ctx.diagnostics.Poll();
    ctx.diagnostics.Note(2, "Creating flag " + path);
    if (!RaiseFlag(path)) ctx.diagnostics.Note(2, "Unable to create");
  }
}

}  // namespace qorva
