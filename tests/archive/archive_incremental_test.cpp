// Incremental runs with an archive: whatever happens to the log between
// runs (it grows, is rotated, cut, replaced or written anew), every session
// is archived once, and the reports equal those made from all the lines in
// one log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive_test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::ArchiveStation;
using test::ReadFile;
using test::StationLog;
using test::WriteFile;

// The line start nearest to `fraction` of the text that begins one of the
// `starts` texts (a session's first line), so that a cut keeps whole
// sessions.
std::size_t SessionStartNear(const std::string& text, double fraction, const std::vector<std::string>& starts) {
  const std::size_t target = static_cast<std::size_t>(static_cast<double>(text.size()) * fraction);
  std::size_t best = std::string::npos;
  for (std::size_t p = 0; p < text.size(); p = text.find('\n', p) + 1) {
    const std::size_t end = text.find('\n', p);
    const std::string line = text.substr(p, end - p);
    for (const std::string& s : starts) {
      if (line.find(s) == std::string::npos) continue;
      if (best == std::string::npos || (p > best ? p - target : target - p) < (best > target ? best - target : target - best))
        best = p;
    }
    if (end == std::string::npos) break;
  }
  return best;
}

struct Variant {
  const char* name;
  const char* log;
  std::vector<std::string> sessionStarts;
};

// Named by its name in test listings, not by its bytes.
void PrintTo(const Variant& c, std::ostream* os) { *os << c.name; }

const Variant kVariants[] = {
    {"Tmail", "t-mail.log", {"Calling ", "Incoming call"}},
    {"Binkd", "binkd.log", {"] BEGIN, binkd"}},
};

class ArchiveIncremental : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    text = StationLog(GetParam().log);
    expected = test::ReportsOf(text);
  }
  // Runs again; the reports must equal those of `lines` in one log (by
  // default all of them).
  void ExpectReports(ArchiveStation& station, const std::string& when, const std::string* lines = nullptr) {
    station.ClearReports();
    std::string output;
    ASSERT_EQ(station.Run(&output), 0) << when << "\n" << output;
    test::ExpectSameReports(station.Reports(), lines != nullptr ? test::ReportsOf(*lines) : expected, when);
  }
  std::string text;
  std::map<std::string, std::string> expected;
};

// logrotate renames the log and the mailer starts a new one; later the
// rotated copy is compressed and a second rotation follows.
TEST_P(ArchiveIncremental, RotatedLogIsReadOnWithoutLossOrDouble) {
  for (double fraction : {0.3, 0.5, 0.8}) {
    const std::size_t cut = text.find('\n', static_cast<std::size_t>(static_cast<double>(text.size()) * fraction)) + 1;
    const std::size_t cut2 = text.find('\n', cut + (text.size() - cut) / 2) + 1;
    ArchiveStation station;
    station.Configure(true);
    // The log line with the rotated option.
    std::string ctl = ReadFile(station.home.path() / "QORVA.ctl");
    ctl.replace(ctl.find(".log\n"), 5, ".log rotated\n");
    WriteFile(station.home.path() / "QORVA.ctl", ctl);
    WriteFile(station.Log(), text.substr(0, cut));
    ASSERT_EQ(station.Run(), 0);
    fs::rename(station.Log(), station.Log().string() + ".1");
    WriteFile(station.Log(), text.substr(cut, cut2 - cut));
    const std::string upToCut2 = text.substr(0, cut2);
    ExpectReports(station, "first rotation at " + std::to_string(fraction), &upToCut2);
    fs::rename(station.Log().string() + ".1", station.Log().string() + ".2");
    fs::rename(station.Log(), station.Log().string() + ".1");
    WriteFile(station.Log(), text.substr(cut2));
    ExpectReports(station, "second rotation at " + std::to_string(fraction));
  }
}

// The log is cut (its older part dropped, as log maintenance or a sysop
// does) and the mailer writes on: the sessions it still holds are counted
// once.
TEST_P(ArchiveIncremental, CutLogIsReadAgainAndCountedOnce) {
  for (double fraction : {0.25, 0.6}) {
    const std::size_t read = text.find('\n', static_cast<std::size_t>(static_cast<double>(text.size()) * 0.75)) + 1;
    const std::size_t keep = SessionStartNear(text, fraction, GetParam().sessionStarts);
    ASSERT_NE(keep, std::string::npos);
    ArchiveStation station;
    station.Configure(true);
    WriteFile(station.Log(), text.substr(0, read));
    ASSERT_EQ(station.Run(), 0);
    WriteFile(station.Log(), text.substr(keep));  // cut in place and written on
    ExpectReports(station, "cut at " + std::to_string(keep));
  }
}

// The log is replaced by a new file: with the rest of the lines, or with a
// copy of the same lines (a restore from a backup).
TEST_P(ArchiveIncremental, ReplacedOrRewrittenLogCountsEverySessionOnce) {
  const std::size_t cut = SessionStartNear(text, 0.5, GetParam().sessionStarts);
  {
    ArchiveStation station;
    station.Configure(true);
    WriteFile(station.Log(), text.substr(0, cut));
    ASSERT_EQ(station.Run(), 0);
    fs::remove(station.Log());
    WriteFile(station.Log(), text.substr(cut));
    ExpectReports(station, "replaced by the rest");
  }
  {
    ArchiveStation station;
    station.Configure(true);
    WriteFile(station.Log(), text);
    ASSERT_EQ(station.Run(), 0);
    const fs::path copy = station.home.path() / "copy";
    fs::copy_file(station.Log(), copy);
    fs::remove(station.Log());
    fs::rename(copy, station.Log());
    ExpectReports(station, "replaced by a copy");
  }
}

// With the log gone, the reports come from the archive alone.
TEST_P(ArchiveIncremental, ReportsAfterTheLogIsGone) {
  ArchiveStation station;
  station.Configure(true);
  WriteFile(station.Log(), text);
  ASSERT_EQ(station.Run(), 0);
  fs::remove(station.Log());
  station.ClearReports();
  std::string output;
  EXPECT_EQ(station.Run(&output), 3) << output;  // the log is missing, as the exit code says
  test::ExpectSameReports(station.Reports(), expected, "log gone");
}

INSTANTIATE_TEST_SUITE_P(Logs, ArchiveIncremental, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorva
