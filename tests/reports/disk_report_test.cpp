/*
 * Checks the disk report from the inside out: first the choice of drive letters and the length of
 * a bar, then whole runs of the report. The fixture fills the drive table of a test platform, so a
 * run depends on no real disk, and a letter without an entry there counts as not ready. Each test
 * then changes settings before RunReport and reads the written file, the log or the screen output.
 */
#include "app/report_step.h"
#include "reports/disk_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reports/chart_fixture.h"
#include "reports/chart_text.h"
#include "reports/reports.h"

namespace qorva {
namespace {

// A star anywhere in the word wins over the letters around it, so "C*E" gives C to Z. Small
// letters are raised, A and B drop out, and characters that are no letters are passed over: "C:1"
// gives "C".
TEST(DiskLettersTest, StarMeansAllDrivesAndFloppiesAreNeverQueried) {
  const char* all = "CDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* word;
    const char* letters;
  } cases[] = {
      {"CDE", "CDE"}, {"cde", "CDE"}, {"*", all}, {"C*E", all}, {"ABD", "D"}, {"AB", ""}, {"C:1", "C"},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskLetters(c.word), c.letters) << c.word;
}

// Mode 0 measures free space and mode 1 used space: 7 of 10 free leaves 3 used, and 3 * 40 / 10 =
// 12. A total of 0 gives length 0 instead of a division by zero.
TEST(DiskBarLengthTest, FreeOrUsedShareOfFortyCharacters) {
  const int64_t gb = int64_t{1} << 30;
  struct Case {
    int mode;
    int64_t total;
    int64_t free;
    int64_t length;
  } cases[] = {
      {0, 100 * gb, 25 * gb, 10},
      {1, 100 * gb, 25 * gb, 30},
      {1, 10, 7, 12},
      {0, 10, 3, 12},
      {1, 10, 10, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiskBarLength(c.mode, c.total, c.free), c.length) << c.mode << " " << c.total << " " << c.free;
  }
}

class DiskReportTest : public ::testing::Test, public test::ChartFixture {
 protected:
  DiskReportTest() {
    tc.ctx.config.settings.statistics.disk = true;
    tc.ctx.config.settings.disk = "C*E";
    const int64_t gb = int64_t{1} << 30;
    tc.platform.drives['C'] = DriveInfo{true, "/", "(EXT4)", 100 * gb, 25 * gb};
    // D answers but has size 0, so it is left out without a "not ready" line; E has no entry at
    // all and gets one.
    tc.platform.drives['D'] = DriveInfo{true, "/mnt/empty", "(CD-ROM)", 0, 0};
    tc.platform.drives['F'] = DriveInfo{true, "/srv", "ARCHIVE", 999999, 123456};
    tc.platform.drives['G'] = DriveInfo{true, "/home", "(XFS)", 3 * gb / 2, gb / 3};
  }
};

// Drives C to Z are queried in order; a drive that does not answer is
// logged and left out, as is one of size 0.
TEST_F(DiskReportTest, UsedSpaceOfTheAnsweringDrives) {
  const std::string selfLog = work.str() + "self.log";
  tc.ctx.selfLog.level = 2;
  SelfLogOpen(tc.ctx, selfLog);
  RunReport(tc.ctx, WriteDiskReport);
  ExpectGolden(Report('d'), "disk/used.txt");
  const std::string log = test::ReadFile(selfLog);
  EXPECT_NE(log.find(" Drive E: not ready\n"), std::string::npos);
  EXPECT_NE(log.find(" Drive Z: not ready\n"), std::string::npos);
  EXPECT_EQ(log.find("Drive D:"), std::string::npos);
  // Each letter is followed by a backspace, so the next one overwrites it on the screen and the
  // closing mark lands on the last.
  std::string progress = "  ] Querying drives\r[";
  for (char letter = 'C'; letter <= 'Z'; ++letter) progress += std::string(1, letter) + "\b";
  EXPECT_EQ(tc.Output(), progress + "\xFB\n");
}

TEST_F(DiskReportTest, FreeSpaceWithTheEighthCharsetCharacter) {
  tc.ctx.config.settings.diskMode = 0;
  tc.ctx.config.settings.disk = "c";
  tc.ctx.config.settings.charset = "1234567#";
  RunReport(tc.ctx, WriteDiskReport);
  const std::string report = test::ReadFile(Report('d'));
  EXPECT_NE(report.find("Free disk space"), std::string::npos);
  // 25 of 100 GB free fill 10 of the 40 places; blanks pad the rest up to the frame.
  EXPECT_NE(report.find("\xB3##########" + std::string(30, ' ') + "\xB3"), std::string::npos);
}

TEST_F(DiskReportTest, NothingListedDeletesTheReport) {
  struct Case {
    bool enabled;
    const char* word;
  } cases[] = {{false, "C"}, {true, ""}, {true, "ABD"}};
  // "ABD" still leaves D, but its size is 0, so nothing is listed. The old file is written anew in
  // each round; otherwise a later case would pass on the deletion made by an earlier one.
  for (const Case& c : cases) {
    test::WriteFile(Report('d'), "old");
    tc.ctx.config.settings.statistics.disk = c.enabled;
    tc.ctx.config.settings.disk = c.word;
    RunReport(tc.ctx, WriteDiskReport);
    EXPECT_FALSE(std::filesystem::exists(Report('d'))) << c.word;
  }
}

// The disk report does not depend on the sessions of the period.
TEST_F(DiskReportTest, WrittenAlsoWithoutSessions) {
  tc.ctx.reports.metrics.noSessions = true;
  tc.ctx.config.settings.disk = "C";
  RunReport(tc.ctx, WriteDiskReport);
  EXPECT_TRUE(std::filesystem::exists(Report('d')));
}

// The used share is df's: blocks in use over blocks in use plus those
// available to users; the blocks kept for root count in neither. A disk of
// 100 blocks, 22 in use, 8 kept for root and 70 available is 22/92 used,
// not 30/100.
TEST_F(DiskReportTest, UsedShareAsDfGivesIt) {
  tc.ctx.config.settings.disk = "C";
  const int64_t gb = int64_t{1} << 30;
  tc.platform.drives['C'] = DriveInfo{true, "/", "(EXT4)", 100 * gb, 70 * gb, 22 * gb};
  tc.ctx.config.settings.templates = work.str();
  test::WriteFile(work.str() + "StD.Tpl", "%body\nB|@Bar|\n%end\n");
  RunReport(tc.ctx, WriteDiskReport);
  // 22 * 40 / 92 is 9 in whole numbers, where 30 of 100 would give 12. The blank after the bar
  // makes a longer one fail.
  EXPECT_NE(test::ReadFile(Report('d')).find("B|" + std::string(22 * 40 / 92, kDefaultBarChar) + " "),
            std::string::npos)
      << test::ReadFile(Report('d'));
}

}  // namespace
}  // namespace qorva
