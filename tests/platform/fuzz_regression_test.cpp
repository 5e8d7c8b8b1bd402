// The mount table is read as the system gives it; odd lines are passed over.
// Inputs the fuzz target (fuzz/run.sh) once failed on are kept in
// tests/fixtures/fuzz/mount_table/ and replayed here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fuzz_harness.h"
#include "support/fuzz_support.h"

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
  FeedKeptInputs("mount_table", [](const std::string& bytes) { FeedMountTable(bytes); });
}

}  // namespace
}  // namespace qorva::test
