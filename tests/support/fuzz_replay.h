#pragma once
// Replays the inputs a fuzz target once failed on, kept in
// tests/fixtures/fuzz/<target>/. A regression test names the targets whose
// inputs it replays; the directory must be there and hold inputs, so a
// renamed or lost directory fails the test instead of replaying nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fuzz_support.h"

namespace qorva::test {

// The targets with kept inputs; the regression test of each replays them
// with ReplayKeptInputs. A new directory under tests/fixtures/fuzz/ goes
// here too (KeptInputs.EveryDirectoryIsReplayed checks the two agree).
inline const std::vector<std::string> kTargetsWithKeptInputs = {
    "archive", "binkd_config", "export", "failure_links", "html_page", "mount_table", "records", "rotated_log"};

inline std::filesystem::path KeptInputsDirectory(const std::string& target) {
  return std::filesystem::path(QORVA_SOURCE_DIR) / "tests/fixtures/fuzz" / target;
}

// Feeds every kept input of `target` in name order; a missing or empty
// directory, or a target not in kTargetsWithKeptInputs, is a failure.
inline void ReplayKeptInputs(const std::string& target, const std::function<void(const std::string&)>& feed) {
  const std::filesystem::path dir = KeptInputsDirectory(target);
  ASSERT_NE(std::find(kTargetsWithKeptInputs.begin(), kTargetsWithKeptInputs.end(), target),
            kTargetsWithKeptInputs.end())
      << target << " is not among the targets with kept inputs";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path() << " is no file";
    ++files;
  }
  ASSERT_GT(files, 0u) << dir << " holds no input";
  std::size_t fed = 0;
  FeedKeptInputs(target, [&](const std::string& bytes) {
    feed(bytes);
    ++fed;
  });
  EXPECT_EQ(fed, files) << "not every input in " << dir << " was replayed";
}

}  // namespace qorva::test
