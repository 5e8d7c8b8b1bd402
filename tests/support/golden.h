#pragma once
// The one comparison of report files with the expected ones kept in
// tests/fixtures/reports/golden/. With QORVA_UPDATE_GOLDEN=1 in the
// environment each compared file is written there instead, and the test
// fails all the same: a run that rewrote the expected files never passes by
// itself; run again without the switch and review the change with git diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace qorva::test {

inline bool UpdatingGolden() {
  const char* value = std::getenv("QORVA_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

// Compares `actual` with golden/<name>. On a difference the actual bytes are
// kept as <build>/golden-actual/<name> for reading.
inline void ExpectGolden(const std::string& actual, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path expected = fs::path(QORVA_SOURCE_DIR) / "tests/fixtures/reports/golden" / name;
  if (UpdatingGolden()) {
    fs::create_directories(expected.parent_path());
    WriteFile(expected, actual);
    ADD_FAILURE() << "QORVA_UPDATE_GOLDEN=1: rewrote " << expected << "; run again without it";
    return;
  }
  if (!fs::exists(expected)) {
    ADD_FAILURE() << expected << " is missing; QORVA_UPDATE_GOLDEN=1 writes it";
    return;
  }
  if (actual != ReadFile(expected)) {
    const fs::path kept = fs::path(QORVA_BINARY_DIR) / "golden-actual" / name;
    fs::create_directories(kept.parent_path());
    WriteFile(kept, actual);
    ADD_FAILURE() << "report differs from " << expected << "; it was kept as " << kept;
  }
}

// Compares a report file with golden/<name>; the file must exist.
inline void ExpectGoldenFile(const std::filesystem::path& report, const std::string& name) {
  ASSERT_TRUE(std::filesystem::exists(report)) << report;
  ExpectGolden(ReadFile(report), name);
}

}  // namespace qorva::test
