#pragma once
// The request directories of the download counters, read from the file
// that `dirlist` names.
#include <string>
#include <vector>

namespace qorva {

struct HouseRun;

// The directories in file order, each ending in "/". Empty lines and lines
// starting with ";" are skipped. A line whose first word starts with "freq"
// names a request directory in its second word: "FreqTree" takes it with
// all its subdirectories, "FreqAlias" takes the directory part of the word.
// Any other line names a directory by its first word. An unreadable file
// gives an empty list; a directory reached twice (through a link loop) is
// walked once.
std::vector<std::string> BuildDirectoryList(HouseRun& ctx, const std::string& listFile);

}  // namespace qorva
