// The language file, the command line and the download marks file are read
// as they come: a damaged one is refused or read within its bounds, never
// with a crash. An input one of their fuzz targets (fuzz/run.sh) fails on
// is kept in tests/fixtures/fuzz/<target>/ and replayed here with
// ReplayKeptInputs (support/fuzz_replay.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fuzz_harness.h"

namespace qorva::test {
namespace {

TEST(BadRunInput, DamagedLanguageFilesAreRefusedOrRunWith) {
  const std::string built = ReadFile(std::string(QORVA_BINARY_DIR) + "/QORVA.lng");
  ASSERT_GT(built.size(), 8u);
  std::vector<std::string> files = {"", "\x1E\x0C", "\x1E\x0C\xFF\xFF\xFF", built.substr(0, built.size() / 2),
                                    built + std::string(100, '\xFF')};
  // A record length byte that claims more than the file holds.
  std::string longRecord = built;
  longRecord[2] = '\xFE';
  files.push_back(longRecord);
  for (const auto& file : files) FeedLanguageFile(file);
}

TEST(BadRunInput, OddCommandLinesAreCheckedWithoutACrash) {
  const std::string nul("\0", 1);
  const std::vector<std::string> lines = {
      "", "-", "--", "-c", "-c" + nul, "-n" + nul + "-s", "-s" + std::string(300, ','),
      "-n-1,254,99999999999", "-p" + nul + "99/99", "-p-2147483648", "-d" + std::string(300, 'q'),
      "-g" + nul + "-z" + nul + "-x" + nul + "-m" + nul + "-q" + nul + "-l",
      "-\xFF", "/c" + nul + "-C" + nul + "-c", "--version" + nul + "-?",
  };
  for (const auto& line : lines) FeedCommandLine(line);
}

TEST(BadRunInput, ShortOrOddDownloadMarksAreReadWithoutACrash) {
  const std::vector<std::string> inputs = {
      std::string(1, '\x01'), std::string("\x02\x01\x02\x03", 4), std::string(1, '\xFD') + std::string(2000, '\xFF'),
      std::string(1, '\x00') + std::string("\x00\x00\x00\x80", 4),
  };
  for (const auto& input : inputs) FeedDownloadMark(input);
}

}  // namespace
}  // namespace qorva::test
