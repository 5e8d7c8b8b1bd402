#pragma once
// Runs of the whole program over one log, with or without an archive, and
// the report files they leave, for the archive's tests.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "support/test_support.h"

namespace qorva::test {

inline constexpr const char* kAllReports = "total,summary,graphic,filelist,cps,disk,sysop,mailer,failures,html";

// A home directory with one section over `log.log`; reports go to `out`.
class ArchiveStation {
 public:
  ArchiveStation() {
    InstallHomeFiles(home.path());
    std::filesystem::create_directory(home.path() / "out");
  }

  std::filesystem::path Log() const { return home.path() / "log.log"; }
  std::string ArchivePath() const { return home.str() + "archive.db"; }

  // Writes the configuration: every report and the page, with the archive when
  // `archive` is set; `extra` lines are added as they stand.
  void Configure(bool archive, const std::string& extra = std::string()) {
    std::string text = "statistics " + std::string(kAllReports) + "\nlog " + Log().string() + logWords + "\noutput " +
                       home.str() + "out\n";
    if (archive) text += "archive " + ArchivePath() + "\n";
    WriteFile(home.path() / "QORVA.ctl", text + extra);
  }

  int Run(std::string* output = nullptr) {
    TestContext tc;
    tc.platform.home = home.str();
    if (now.year != 0) tc.platform.now = now;
    const int code = RunQorva(tc.ctx);
    if (output != nullptr) *output = tc.Output();
    return code;
  }

  // The files the run left in the report directory, by name.
  std::map<std::string, std::string> Reports() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(home.path() / "out"))
      files[e.path().filename().string()] = ReadFile(e.path());
    return files;
  }

  void ClearReports() {
    for (const auto& e : std::filesystem::directory_iterator(home.path() / "out")) std::filesystem::remove(e.path());
  }

  TempDir home;
  std::string logWords;  // behind the log's name on its `log` line (" rotated")
  LocalDateTime now{0, 0, 0, 0, 0, 0, 0, 0};  // "today" of the runs; year 0: the test context's
};

// A log of the demo station.
inline std::string StationLog(const char* name) {
  return ReadFile(std::filesystem::path(QORVA_SOURCE_DIR) / "examples/station/logs" / name);
}

// The reports of one run over `text` in one log, without an archive.
inline std::map<std::string, std::string> ReportsOf(const std::string& text,
                                                    const LocalDateTime* now = nullptr) {
  ArchiveStation station;
  if (now != nullptr) station.now = *now;
  WriteFile(station.Log(), text);
  station.Configure(false);
  EXPECT_EQ(station.Run(), 0);
  return station.Reports();
}

// Compares the report files by name; a difference is shown by the file's
// name and the first line that differs, not the whole reports.
inline void ExpectSameReports(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected, const std::string& when) {
  std::string names, expectedNames;
  for (const auto& [name, text] : actual) names += name + " ";
  for (const auto& [name, text] : expected) expectedNames += name + " ";
  ASSERT_EQ(names, expectedNames) << when;
  for (const auto& [name, text] : expected) {
    const std::string& got = actual.at(name);
    if (got == text) continue;
    std::istringstream a(got), b(text);
    std::string la, lb;
    int line = 1;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << when << ": " << name << " differs at line " << line << ":\n  archive: " << la
                  << "\n  log:     " << lb;
  }
}

}  // namespace qorva::test
