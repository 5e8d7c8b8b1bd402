#include "house/directory_list.h"

#include <cstdint>
#include <set>
#include <utility>

#include "core/diagnostics.h"
#include "core/text.h"
#include "core/text_file.h"
#include "house/house_run.h"
#include "platform/files.h"

namespace qorva {
namespace {

// Device and inode.
using DirectoryId = std::pair<uint64_t, uint64_t>;

// Appends every subdirectory of `directory` (names starting with "." are
// passed over), each followed by its own subdirectories. A directory seen
// before, through a link back up the tree, is not walked again.
void WalkTree(HouseRun& ctx, const std::string& directory, std::set<DirectoryId>& seen,
              std::vector<std::string>& list) {
  FileSearch search;
  FoundFile found;
  for (int rc = FindFirst(directory + "*", kAttrDirectory, search, found); rc == 0;
       rc = FindNext(search, found)) {
    ctx.diagnostics.Poll();
    if ((found.attributes & kAttrDirectory) == 0 || found.name.starts_with(".")) continue;
    const std::string path = directory + found.name + "/";
    FileStatus st;
    if (GetFileStatus(path, st) != 0 || !seen.insert({st.device, st.inode}).second) continue;
    list.push_back(path);
    ctx.diagnostics.Note(4, "+FreqDir " + path);
    WalkTree(ctx, path, seen, list);
  }
}

bool IsRegularFile(const std::string& path) {
  FileStatus st;
  return GetFileStatus(path, st) == 0 && st.regular;
}

}  // namespace

std::vector<std::string> BuildDirectoryList(HouseRun& ctx, const std::string& listFile) {
  std::vector<std::string> list;
  const std::string path = ResolveCaseInsensitive(SlashPath(listFile));
  TextFileReader reader;
  // Only a plain file is read: a named pipe in its place would stall the run.
  if (!IsRegularFile(path) || !reader.Open(path)) return list;
  static const CharSet kBlanks = MakeCharSet(" \t");
  std::set<DirectoryId> seen;
  std::string line;
  while (reader.ReadLine(line)) {
    ctx.diagnostics.Poll();
    std::size_t pos = 0;
    std::string first = NextWord(line, pos, kBlanks);
    if (first.empty() || first.starts_with(";")) continue;
    std::string directory = first;
    bool tree = false;
    const std::string lower = LowerCase(first);
    if (lower.starts_with("freq")) {
      directory = NextWord(line, pos, kBlanks);
      tree = lower.compare(4, 4, "tree") == 0;
      if (lower.compare(4, 5, "alias") == 0) directory = SplitPath(SlashPath(directory)).directory;
    }
    // A request line without a directory names none (not the root).
    if (directory.empty()) continue;
    directory = WithTrailingSlash(SlashPath(directory));
    list.push_back(directory);
    ctx.diagnostics.Note(4, "FreqDir " + directory);
    if (tree) {
      FileStatus st;
      if (GetFileStatus(directory, st) == 0) seen.insert({st.device, st.inode});
      WalkTree(ctx, directory, seen, list);
    }
  }
  return list;
}

}  // namespace qorva
