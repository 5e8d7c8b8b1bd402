// Rotated log families: which names belong to a family and in what order,
// reading the members as one stream (gzip included), lines repeated by a
// copytruncate rotation counted once, a damaged gzip member read up to the
// damage, and members outside the period left unread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "core/calendar.h"
#include "logs/log_family.h"
#include "logs/line_source.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

namespace fs = std::filesystem;

// Local time of a calendar date, for file modification times.
std::time_t At(int year, int month, int day, int hour = 12) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void Touch(const std::string& path, std::time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// For a log with an extension logrotate puts the number or date behind it,
// or (with its `extension .log` option) in front of it.
TEST(LogFamily, NamesOfTheFamilyAndTheirAge) {
  struct Case {
    const char* base;
    const char* name;
    bool member;
    bool dated;
    uint64_t number;
    bool gzip;
  } cases[] = {
      {"binkd", "binkd.1", true, false, 1, false},
      {"binkd", "binkd.12.gz", true, false, 12, true},
      {"binkd", "BinkD.3.GZ", true, false, 3, true},
      {"binkd", "binkd-20261201", true, true, 20261201000000ULL, false},
      {"binkd", "binkd-2026120113.gz", true, true, 20261201130000ULL, true},
      {"binkd", "binkd", false, false, 0, false},
      {"binkd", "binkd.gz", false, false, 0, false},
      {"binkd", "binkd.old", false, false, 0, false},
      {"binkd", "binkd.1.bz2", false, false, 0, false},
      {"binkd", "binkd-2026", false, false, 0, false},
      {"binkd", "binkdx.1", false, false, 0, false},
      {"binkd", "binkd.", false, false, 0, false},
      {"binkd.log", "binkd.log.1", true, false, 1, false},
      {"binkd.log", "binkd.log.2.gz", true, false, 2, true},
      {"binkd.log", "binkd.log-20261201.gz", true, true, 20261201000000ULL, true},
      {"binkd.log", "binkd.3.log", true, false, 3, false},
      {"binkd.log", "binkd-20261201.log.gz", true, true, 20261201000000ULL, true},
      {"binkd.log", "binkd.log", false, false, 0, false},
      {"binkd.log", "binkd.log.old", false, false, 0, false},
      {"binkd.log", "binkd.txt", false, false, 0, false},
      {"binkd.log", "binkd.1.txt", false, false, 0, false},
  };
  for (const Case& c : cases) {
    RotatedName parsed;
    ASSERT_EQ(ParseRotatedName(c.base, c.name, parsed), c.member) << c.name;
    if (!c.member) continue;
    EXPECT_EQ(parsed.dated, c.dated) << c.name;
    EXPECT_EQ(parsed.number, c.number) << c.name;
    EXPECT_EQ(parsed.gzip, c.gzip) << c.name;
  }
}

struct FamilyFile {
  std::string name;
  std::string text;  // written gzipped when the name ends in ".gz"
};

class FamilyTest : public ::testing::Test {
 protected:
  FamilyTest() {
    fx.ctx().run.logPath = fx.dir.str() + "binkd";
  }
  void Write(const std::vector<FamilyFile>& files) {
    for (const FamilyFile& f : files) {
      const bool gz = f.name.size() > 3 && f.name.compare(f.name.size() - 3, 3, ".gz") == 0;
      WriteFile(fx.dir.path() / f.name, gz ? Gzip(f.text) : f.text);
    }
  }
  std::vector<LogMember> Family() {
    return FindLogFamily(fx.ctx().run.logPath, firstDay, lastDay, fx.tc.platform.now, skipped);
  }
  std::string ReadAll() {
    ResetLineSource(fx.ctx().logs.source, Family());
    std::string all;
    std::string_view line;
    while (NextLineView(fx.ctx().logs.source, fx.diagnostics, line)) all += std::string(line) + "|";
    return all;
  }
  LogsFixture fx;
  // The period's days; by default every day.
  int64_t firstDay = INT32_MIN;
  int64_t lastDay = INT32_MAX;
  int skipped = 0;
};

TEST_F(FamilyTest, MembersAreReadOldestFirstAsOneStream) {
  struct Case {
    const char* title;
    std::vector<FamilyFile> files;
    std::string lines;
  } cases[] = {
      {"numbered, compressed and live",
       {{"binkd", "e\nf\n"}, {"binkd.1", "c\nd\n"}, {"binkd.2.gz", "b\n"}, {"binkd.10.gz", "a\n"}},
       "a|b|c|d|e|f|"},
      {"dateext", {{"binkd", "c\n"}, {"binkd-20261209", "b\n"}, {"binkd-20261202.gz", "a\n"}}, "a|b|c|"},
      {"live file missing after a nocreate rotation", {{"binkd.1", "b\n"}, {"binkd.2.gz", "a\n"}}, "a|b|"},
      // A session cut by the rotation in mid-line stays one line.
      {"rotated member without its last line end", {{"binkd", "c\n"}, {"binkd.1", "a\nb"}}, "a|b|c|"},
      {"copytruncate: the copy was taken, the cut not made yet",
       {{"binkd", "a\nb\nc\nd\n"}, {"binkd.1", "a\nb\nc\n"}}, "a|b|c|d|"},
      {"copytruncate: the live file repeats the copy's last lines",
       {{"binkd", "c\nd\ne\n"}, {"binkd.1", "a\nb\nc\nd\n"}}, "a|b|c|d|e|"},
      {"a line that merely recurs is kept", {{"binkd", "x\ny\n"}, {"binkd.1", "x\na\n"}}, "x|a|x|y|"},
      {"an empty member", {{"binkd", "b\n"}, {"binkd.1", ""}, {"binkd.2.gz", "a\n"}}, "a|b|"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(fx.dir.path())) fs::remove(e.path());
    Write(c.files);
    EXPECT_EQ(ReadAll(), c.lines) << c.title;
    EXPECT_TRUE(fx.ctx().logs.source.damaged.empty()) << c.title;
  }
}

TEST_F(FamilyTest, TheSameFileUnderTwoNamesIsReadOnce) {
  Write({{"binkd", "b\n"}, {"binkd.1", "a\n"}});
  ASSERT_EQ(::link((fx.dir.str() + "binkd.1").c_str(), (fx.dir.str() + "binkd-20261215").c_str()), 0);
  EXPECT_EQ(ReadAll(), "a|b|");
}

TEST_F(FamilyTest, DamagedGzipCountsItsLinesUpToTheDamage) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::string packed = Gzip(lines);
  Write({{"binkd", "live\n"}});
  // Cut off: the end of the data is missing.
  WriteFile(fx.dir.path() / "binkd.1.gz", packed.substr(0, packed.size() / 2));
  // Garbled in the middle.
  std::string garbled = packed;
  for (std::size_t i = garbled.size() / 2; i < garbled.size() / 2 + 64; ++i) garbled[i] = '\x55';
  WriteFile(fx.dir.path() / "binkd.2.gz", garbled);
  ResetLineSource(fx.ctx().logs.source, Family());
  std::vector<std::string> got;
  std::string_view line;
  while (NextLineView(fx.ctx().logs.source, fx.diagnostics, line)) got.emplace_back(line);
  const auto& damaged = fx.ctx().logs.source.damaged;
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[0].rfind(fx.dir.str() + "binkd.2.gz (", 0), 0u) << damaged[0];
  EXPECT_EQ(damaged[1], fx.dir.str() + "binkd.1.gz (unexpected end of file)");
  ASSERT_GT(got.size(), 2000u);
  // Both members start at their first line; the live file still comes last.
  EXPECT_EQ(got.front(), "line 0");
  EXPECT_EQ(got.back(), "live");
  EXPECT_LT(got.size(), 40001u);
}

TEST_F(FamilyTest, MembersOutsideThePeriodAreLeftOutAndTheYearIsTheFiles) {
  Write({{"binkd", "c\n"}, {"binkd.1", "b\n"}, {"binkd.2.gz", "a\n"}, {"binkd.3.gz", "z\n"}});
  fx.tc.platform.now = LocalDateTime{2027, 1, 2, 6, 0, 5, 0, 0};
  Touch(fx.dir.str() + "binkd.3.gz", At(2026, 11, 20));
  Touch(fx.dir.str() + "binkd.2.gz", At(2026, 12, 24));
  Touch(fx.dir.str() + "binkd.1", At(2026, 12, 31));
  // December, read on 2 January.
  firstDay = DayNumber(2026, 12, 1);
  lastDay = DayNumber(2026, 12, 31);
  std::vector<LogMember> family = Family();
  ASSERT_EQ(family.size(), 3u);
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(family[0].path, fx.dir.str() + "binkd.2.gz");
  EXPECT_EQ(family[0].reference.year, 2026);
  EXPECT_EQ(family[1].reference.year, 2026);
  EXPECT_EQ(family[1].reference.day, 31);
  EXPECT_EQ(family[2].reference.year, 2027);
  // Yesterday: every rotated copy was last written before it began.
  firstDay = lastDay = DayNumber(2027, 1, 1);
  family = Family();
  ASSERT_EQ(family.size(), 1u);
  EXPECT_TRUE(family[0].live);
  // A period that ended before the newer members began leaves them out.
  firstDay = DayNumber(2026, 11, 1);
  lastDay = DayNumber(2026, 11, 15);
  family = Family();
  ASSERT_EQ(family.size(), 2u);
  EXPECT_EQ(family[0].path, fx.dir.str() + "binkd.3.gz");
}

// A line without a year takes it from the file it is in: read on 2
// January 2027, a copy last written on 1 January 2026 holds lines of 2026,
// not of 2027 as "today" would make them.
TEST_F(FamilyTest, TheYearOfALineIsThatOfItsFile) {
  Write({{"binkd.1", "01/01 10:00:00 \xFE Incoming call: CONNECT binkp\n"
                     "01/01 10:00:10 \xFE 2:1/2, bytes 1/2, time 0:00:10\n"},
         {"binkd", "01/01 11:00:00 \xFE Incoming call: CONNECT binkp\n"
                   "01/01 11:00:10 \xFE 2:1/3, bytes 1/2, time 0:00:10\n"}});
  Touch(fx.dir.str() + "binkd.1", At(2026, 1, 1));
  fx.tc.platform.now = LocalDateTime{2027, 1, 2, 6, 0, 5, 0, 0};
  fx.ctx().logs.clock.Reset(fx.tc.platform.now, true);  // as the scan takes it
  ResetLineSource(fx.ctx().logs.source, Family());
  std::vector<int> years;
  for (const SessionRecord& r : fx.Recognize()) years.push_back(SecondsToDate(r.startTime).year);
  EXPECT_EQ(years, (std::vector<int>{2026, 2027}));
}

// Lines never run backwards by a year inside one member, and a member
// ends before the next one begins: a copy whose modification time is
// earlier than its lines (a clock set back) takes the years its lines and
// its neighbour give, and a session begun in it and ended in the next
// member lasts seconds, not a year.
TEST_F(FamilyTest, YearsComeFromTheLinesWhereTheFileTimeIsEarlier) {
  auto call = [](const char* stamp) { return std::string(stamp) + " \xFE Incoming call: CONNECT binkp\n"; };
  auto done = [](const char* stamp, int node) {
    return std::string(stamp) + " \xFE 2:1/" + std::to_string(node) + ", bytes 1/2, time 0:00:10\n";
  };
  struct Case {
    const char* what;
    std::string copy, live;
    std::time_t changed;  // the copy's modification time
    std::vector<std::string> sessions;  // start - end of each, yyyy-mm-dd hh:mm:ss
  } cases[] = {
      {"a copy whose time was set back, a session over the rotation",
       call("31/12 10:00:00") + done("31/12 10:00:10", 2) + call("31/12 23:59:50"),
       done("01/01 00:00:20", 3), At(2026, 12, 29),
       {"2026-12-31 10:00:00 - 2026-12-31 10:00:10", "2026-12-31 23:59:50 - 2027-01-01 00:00:20"}},
      {"a copy a year old whose lines pass New Year",
       call("31/12 10:00:00") + done("31/12 10:00:10", 2) + call("01/01 10:00:00") + done("01/01 10:00:10", 3),
       call("01/01 11:00:00") + done("01/01 11:00:10", 4), At(2026, 1, 1),
       {"2025-12-31 10:00:00 - 2025-12-31 10:00:10", "2026-01-01 10:00:00 - 2026-01-01 10:00:10",
        "2027-01-01 11:00:00 - 2027-01-01 11:00:10"}},
  };
  fx.tc.platform.now = LocalDateTime{2027, 1, 2, 6, 0, 5, 0, 0};
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(fx.dir.path())) fs::remove(e.path());
    Write({{"binkd.1", c.copy}, {"binkd", c.live}});
    Touch(fx.dir.str() + "binkd.1", c.changed);
    fx.ctx().logs.clock.Reset(fx.tc.platform.now, true);
    ResetLineSource(fx.ctx().logs.source, Family());
    std::vector<std::string> got;
    for (const SessionRecord& r : fx.Recognize()) got.push_back(MomentText(r.startTime) + " - " + MomentText(r.endTime));
    EXPECT_EQ(got, c.sessions) << c.what;
  }
}

}  // namespace
}  // namespace qorva::test
