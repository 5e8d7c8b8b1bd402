/*
 * Checks what happens to a log after it has been read: renaming, moving to a backup directory,
 * deleting, cutting, and the extra cutlog list. Each test fills a temporary directory through the
 * fixture, sets options in the run context, calls one entry point and then compares the files on
 * disk with the lines in the self-log. Names that depend on the day come from the fixture's clock,
 * which stands at 16 December 2026, day 350, unless a test changes it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "house/house_fixture.h"
#include "house/log_maintenance.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::HouseFixture;
using test::NumberedLines;
using test::ReadFile;
using test::WriteFile;

TEST(RenameLog, NamesByDayOfYearOrByDateAndSection) {
  // The day number counts 29 February: 1 March is 31 + 29 + 1 = 061 in 2024 but 060 in 2023. Names
  // by date run day, month, two-digit year, and the section follows as two hex digits, so 10 gives
  // L0A and 255 gives LFF.
  struct Case {
    LocalDateTime today;
    bool byDate;
    int section;
    const char* newName;
  } cases[] = {
      {{2024, 3, 1, 5, 0, 0, 0, 0}, false, 1, "t-mail.061"},    // after 29 February
      {{2024, 12, 31, 2, 0, 0, 0, 0}, false, 1, "t-mail.366"},
      {{2023, 3, 1, 3, 0, 0, 0, 0}, false, 1, "t-mail.060"},
      {{2026, 1, 1, 4, 0, 0, 0, 0}, false, 1, "t-mail.001"},
      {{2001, 1, 5, 5, 0, 0, 0, 0}, true, 10, "05-01-01.L0A"},
      {{2026, 12, 16, 3, 0, 0, 0, 0}, true, 255, "16-12-26.LFF"},
  };
  for (const Case& c : cases) {
    HouseFixture fx;
    // The clock must be set before the rename, which takes the new name from it.
    fx.tc.platform.now = c.today;
    WriteFile(fx.Path("t-mail.log"), "log");
    EXPECT_TRUE(RenameLog(fx.ctx(), fx.Path("t-mail.log"), c.section, c.byDate)) << c.newName;
    EXPECT_EQ(ReadFile(fx.Path(c.newName)), "log") << c.newName;
    EXPECT_FALSE(fs::exists(fx.Path("t-mail.log")));
    EXPECT_NE(fx.SelfLogText().find(std::string(" renamed t-mail.log -> ") + c.newName + "\n"),
              std::string::npos);
  }
  HouseFixture fx;
  WriteFile(fx.Path("t-mail.log"), "log");
  RenameLog(fx.ctx(), fx.Path("t-mail.log"), 1, false);
  EXPECT_EQ(fx.tc.Output(), "16 12 2026\n");
}

TEST(RenameLog, AnEarlierLogOfTheSameNameIsNeverReplaced) {
  HouseFixture fx;  // 16 December 2026: day 350
  WriteFile(fx.Path("t-mail.350"), "this morning");
  WriteFile(fx.Path("t-mail.log"), "this evening");
  // A second rename on one day arrives at the same name, so it has to fail and leave both files
  // whole; otherwise the morning's log would be lost.
  EXPECT_FALSE(RenameLog(fx.ctx(), fx.Path("t-mail.log"), 1, false));
  EXPECT_EQ(ReadFile(fx.Path("t-mail.350")), "this morning");
  EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), "this evening");
  EXPECT_NE(fx.SelfLogText().find(" Can't rename t-mail.log -> t-mail.350\n"), std::string::npos);
}

// The section's `log` options run in their order on the configured log.
TEST(MaintainSectionLog, KillWinsAndBackupLeavesNothingToCutOrRename) {
  // The 64 lines of 64 bytes make 4096 bytes, above the 2 KB threshold. Keeping 1 KB starts at
  // byte 3072 and moves on to the next line, which leaves 15 lines or 960 bytes, hence "4K -> 0K".
  struct Case {
    const char* what;
    LogOptions options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::string selfLogLine;
  } cases[] = {
      {"kill and cut: deleted, not cut", {.cut = true, .kill = true, .firstNumber = 2, .secondNumber = 1},
       {}, {"T-Mail.log"}, " Deleted: T-Mail.log\n"},
      {"backup first: the cut finds nothing", {.cut = true, .backup = true, .firstNumber = 2, .secondNumber = 1},
       {"backup/T-Mail.log"}, {"T-Mail.log"}, " Not found\n"},
      {"cut, then renamed", {.cut = true, .rename = 1, .firstNumber = 2, .secondNumber = 1},
       {"T-Mail.350"}, {"T-Mail.log"}, " Ok: 4K -> 0K\n"},
  };
  for (const Case& c : cases) {
    HouseFixture fx;
    fs::create_directory(fx.Path("backup"));
    WriteFile(fx.Path("T-Mail.log"), NumberedLines(0, 64));
    RunContext& ctx = fx.ctx();
    ctx.config.settings.logOptions = c.options;
    ctx.config.settings.backupdir = fx.Path("backup");
    // The configured name is read in any case.
    ctx.run.logPath = fx.Path("t-mail.log");
    MaintainSectionLog(ctx);
    for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(fx.Path(name))) << c.what << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(fx.Path(name))) << c.what << name;
    EXPECT_NE(fx.SelfLogText().find(c.selfLogLine), std::string::npos) << c.what << fx.SelfLogText();
  }
}

TEST(MaintainSectionLog, ALogThatChangedWhileReadIsLeftAlone) {
  for (LogChange change : {LogChange::kShrank, LogChange::kReplaced}) {
    HouseFixture fx;
    WriteFile(fx.Path("t-mail.log"), NumberedLines(0, 64));
    RunContext& ctx = fx.ctx();
    // With both cut and kill requested, an unchanged file proves that a detected change stops
    // either step.
    ctx.config.settings.logOptions = {.cut = true, .kill = true, .firstNumber = 2, .secondNumber = 1};
    ctx.run.logPath = fx.Path("t-mail.log");
    ctx.scan.change = change;
    MaintainSectionLog(ctx);
    EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), NumberedLines(0, 64));
    EXPECT_NE(fx.SelfLogText().find(" Changed while read, left as it is: t-mail.log\n"), std::string::npos)
        << fx.SelfLogText();
  }
}

TEST(MaintainSectionLog, BackupReportsTheMoveAndKeepsTheLogWhenItFails) {
  HouseFixture fx;
  WriteFile(fx.Path("t-mail.log"), "log");
  // The failed move must leave the log in place, since the second move below takes the same file.
  EXPECT_FALSE(MoveLogToBackup(fx.ctx(), fx.dir.str(), "t-mail.log", fx.Path("no/such/dir")));
  EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), "log");
  fs::create_directory(fx.Path("bak"));
  EXPECT_TRUE(MoveLogToBackup(fx.ctx(), fx.dir.str(), "t-mail.log", fx.Path("bak")));
  EXPECT_EQ(ReadFile(fx.Path("bak/t-mail.log")), "log");
  const std::string self = fx.SelfLogText();
  EXPECT_NE(self.find(" Can't move t-mail.log -> " + fx.Path("no/such/dir/t-mail.log") + "\n"), std::string::npos)
      << self;
  EXPECT_NE(self.find(" moved t-mail.log -> " + fx.Path("bak/t-mail.log") + "\n"), std::string::npos) << self;
}

TEST(RunCutlogEntries, CutsEveryEntryInOrderAndSaysHowMany) {
  HouseFixture fx;
  fx.ctx().catalogue.entries[151] = "Cutting extra logs:";
  WriteFile(fx.Path("a.log"), NumberedLines(0, 64));
  WriteFile(fx.Path("b.log"), "start\n15/12 10:00:00 old\n16/12 10:00:00 new\n");
  // A positive first number is a size in KB, and 4096 bytes just reaches 4. Zero cuts by date,
  // keeping today's lines, so "start" and the line of 15/12 go.
  fx.ctx().config.cutlogList = {{fx.Path("a.log"), 4, 1}, {fx.Path("b.log"), 0, 0}};
  RunCutlogEntries(fx.ctx());
  EXPECT_EQ(ReadFile(fx.Path("a.log")), NumberedLines(49, 15));
  EXPECT_EQ(ReadFile(fx.Path("b.log")), "16/12 10:00:00 new\n");
  EXPECT_EQ(fx.tc.Output(), "[\xFB] Cutting extra logs: 2\n");
  EXPECT_NE(fx.SelfLogText().find(" Cutting extra logs: 2\n"), std::string::npos);
}

}  // namespace
}  // namespace qorva
