// Reports made from the archive are the reports made from the logs, byte
// for byte, for the same sessions: after one import, after runs that found
// nothing new, and after the log grew between runs at any line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "archive/archive_test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::ArchiveStation;
using test::ReadFile;
using test::ExpectSameReports;
using test::WriteFile;

struct LogCase {
  const char* name;
  const char* path;  // below the source directory
};

// Named by its name in test listings, not by its bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

const LogCase kLogs[] = {
    {"StationBinkd", "examples/station/logs/binkd.log"},
    {"StationTmail", "examples/station/logs/t-mail.log"},
    {"StationGpm", "examples/station/logs/gpm.log"},
    {"FixtureBinkd", "tests/fixtures/logs/binkd/binkd09.log"},
    {"FixtureTmail", "tests/fixtures/logs/tmail/sessions.log"},
    {"FixtureGpm", "tests/fixtures/logs/third/gpm.log"},
};

std::string SourceLog(const LogCase& c) { return ReadFile(fs::path(QORVA_SOURCE_DIR) / c.path); }

// Offsets of the line starts of `text`, the first excluded.
std::vector<std::size_t> LineStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

class ArchiveReports : public ::testing::TestWithParam<LogCase> {};

TEST_P(ArchiveReports, EqualTheLogsAfterImportAndAfterRunsThatFindNothingNew) {
  const std::string text = SourceLog(GetParam());
  const auto expected = test::ReportsOf(text);
  ASSERT_FALSE(expected.empty());

  ArchiveStation station;
  WriteFile(station.Log(), text);
  station.Configure(true);
  for (int run = 0; run < 3; ++run) {
    std::string output;
    ASSERT_EQ(station.Run(&output), 0) << output;
    ExpectSameReports(station.Reports(), expected, "run " + std::to_string(run) + "\n" + output);
    station.ClearReports();
  }
}

TEST_P(ArchiveReports, EqualTheLogsWhenTheLogGrewBetweenRuns) {
  const std::string text = SourceLog(GetParam());
  const auto expected = test::ReportsOf(text);
  const std::vector<std::size_t> starts = LineStarts(text);
  ASSERT_FALSE(starts.empty());
  // Cuts spread over the whole log, so that some fall inside sessions.
  constexpr int kCuts = 12;
  for (int k = 1; k <= kCuts; ++k) {
    const std::size_t cut = starts[starts.size() * static_cast<std::size_t>(k) / (kCuts + 1)];
    ArchiveStation station;
    station.Configure(true);
    WriteFile(station.Log(), text.substr(0, cut));
    ASSERT_EQ(station.Run(), 0);
    // The mailer goes on writing the same file.
    {
      std::ofstream append(station.Log(), std::ios::app | std::ios::binary);
      append << text.substr(cut);
    }
    station.ClearReports();
    std::string output;
    ASSERT_EQ(station.Run(&output), 0) << output;
    ExpectSameReports(station.Reports(), expected, "log grown at byte " + std::to_string(cut));
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, ArchiveReports, ::testing::ValuesIn(kLogs),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorva
