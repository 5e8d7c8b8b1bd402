// The mount table is read as the system gives it; odd lines are passed over.
// Inputs the fuzz target (fuzz/run.sh) once failed on are kept in
// tests/fixtures/fuzz/mount_table/ and replayed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fuzz_harness.h"
#include "support/fuzz_replay.h"

namespace qorva::test {
namespace {

TEST(BadMountTable, OddLinesAreReadWithoutACrash) {
  const std::vector<std::string> tables = {
      "", "\n", " ", "/dev/a", "/dev/a /", "/dev/a /\\", "/dev/a /\\0", "/dev/a /\\04 ext4",
      "/dev/a /\\999\\\\\\ ext4 rw 0 0\n", std::string(5000, ' ') + "x",
      "6.1.0-18-amd64\n" + std::string(300, '9') + "." + std::string(300, '9'),
      std::string(300, '9') + "." + std::string(300, '9') + " hpfs",
  };
  for (const auto& table : tables) FeedMountTable(table);
  ReplayKeptInputs("mount_table", [](const std::string& bytes) { FeedMountTable(bytes); });
}

// Every directory of kept inputs belongs to a fuzz target and is replayed by
// its regression test, and every target said to have kept inputs has them.
TEST(KeptInputs, EveryDirectoryIsReplayed) {
  const std::filesystem::path root = std::filesystem::path(QORVA_SOURCE_DIR) / "tests/fixtures/fuzz";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  std::vector<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    present.push_back(entry.path().filename().string());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QORVA_SOURCE_DIR) / "fuzz" /
                                        (present.back() + "_fuzz.cpp")))
        << entry.path() << " names no fuzz target";
  }
  std::sort(present.begin(), present.end());
  std::vector<std::string> replayed = kTargetsWithKeptInputs;
  std::sort(replayed.begin(), replayed.end());
  EXPECT_EQ(present, replayed) << "list each directory of tests/fixtures/fuzz/ in kTargetsWithKeptInputs";
}

}  // namespace
}  // namespace qorva::test
