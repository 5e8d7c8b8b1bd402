#pragma once
// Shared pieces of the housekeeping tests: a context with a self-log in a
// temporary directory, and logs made of numbered lines.
#include <filesystem>
#include <set>
#include <string>

#include "app/run_context.h"
#include "support/test_support.h"

namespace qorva::test {

class HouseFixture {
 public:
  HouseFixture() {
    SelfLogOpen(tc.ctx, dir.str() + "self.log");
    tc.ctx.selfLog.level = 4;
  }
  RunContext& ctx() { return tc.ctx; }
  std::string Path(const std::string& name) const { return dir.str() + name; }
  std::string SelfLogText() const { return ReadFile(dir.str() + "self.log"); }

  TempDir dir;
  TestContext tc;
};

// `count` T-Mail lines of exactly `width` bytes each, line end included,
// numbered from `first`: "16/12 10:00:00 line 000007 ....".
inline std::string NumberedLines(int first, int count, std::size_t width = 64,
                                 const std::string& ending = "\n") {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    std::string line = "16/12 10:00:00 line " + std::string(6 - std::to_string(i).size(), '0') +
                       std::to_string(i) + " ";
    line.resize(width - ending.size(), '.');
    text += line + ending;
  }
  return text;
}

// The names in a directory: a stray temporary file shows up here.
inline std::set<std::string> DirectoryNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace qorva::test
