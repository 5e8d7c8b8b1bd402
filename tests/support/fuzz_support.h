#pragma once
// What the fuzz harnesses share: a run context whose home and work directory
// is a fresh temporary directory (removed with it, so an input leaves nothing
// behind), the real message catalogue, and the replay of the inputs a fuzz
// target once failed on. The harnesses are called by the fuzz targets in
// fuzz/ and by the tests that replay the kept inputs; neither uses GoogleTest
// here.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_context.h"
#include "core/catalogue.h"
#include "support/test_support.h"

namespace qorva::test {

// The language file the build made, loaded once per process.
inline const MessageCatalogue& BuiltCatalogue() {
  static const MessageCatalogue catalogue = [] {
    MessageCatalogue c;
    LoadCatalogue(c, std::string(QORVA_BINARY_DIR) + "/QORVA.lng", 16 * 1024 * 1024);
    return c;
  }();
  return catalogue;
}

struct FuzzRun {
  TempDir home;
  TestContext tc;
  RunContext& ctx = tc.ctx;

  FuzzRun() {
    tc.platform.home = home.str();
    ctx.run.homeDirectory = home.str();
    ctx.run.workDirectory = home.str();
    ctx.catalogue = BuiltCatalogue();
  }

  // Writes a file into the home directory and gives its path.
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path path = home.path() / name;
    WriteFile(path, std::string(bytes));
    return path.string();
  }
};

// The bytes before the first NUL and the bytes behind it (empty when the
// input has none): inputs that carry two texts.
inline std::pair<std::string_view, std::string_view> SplitAtNul(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return {bytes, {}};
  return {bytes.substr(0, nul), bytes.substr(nul + 1)};
}

// The pieces of an input separated by `separator`, at most `limit` of them
// (the last piece keeps the rest).
inline std::vector<std::string> SplitInput(std::string_view bytes, char separator, std::size_t limit) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < limit) {
    const std::size_t end = bytes.find(separator);
    if (end == std::string_view::npos) break;
    pieces.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  pieces.emplace_back(bytes);
  return pieces;
}

// The fixture logs of the three mailer formats, one after the other.
inline const std::string& FixtureLogs() {
  static const std::string logs = [] {
    const std::filesystem::path dir = std::filesystem::path(QORVA_SOURCE_DIR) / "tests/fixtures/logs";
    return ReadFile(dir / "tmail/sessions.log") + ReadFile(dir / "binkd/binkd09.log") +
           ReadFile(dir / "third/gpm.log");
  }();
  return logs;
}

// Feeds every input kept in tests/fixtures/fuzz/<target>/ (inputs that once
// made the target crash, hang or leak), in name order. Returns how many.
inline int FeedKeptInputs(const std::string& target, const std::function<void(const std::string&)>& feed) {
  const std::filesystem::path dir = std::filesystem::path(QORVA_SOURCE_DIR) / "tests/fixtures/fuzz" / target;
  if (!std::filesystem::is_directory(dir)) return 0;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) feed(ReadFile(input));
  return static_cast<int>(inputs.size());
}

}  // namespace qorva::test
