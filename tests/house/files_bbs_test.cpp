#include <gtest/gtest.h>

#include <filesystem>

#include "house/files_bbs.h"
#include "house/house_fixture.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::DirectoryNames;
using test::HouseFixture;
using test::ReadFile;
using test::WriteFile;

// A counter is a first word after the name that holds digits; its width is kept until it
// overflows, so 009 gives 010 and 99 gives 100. The twenty nines do not fit a 64-bit integer, so
// the digits have to be raised as text.
TEST(FilesBbs, CounterRules) {
  struct Case {
    std::string line;
    // Put in when the line has no counter and raised at once, so "[00]" shows up as "[01]".
    std::string zerocounter;
    std::string after;
  } cases[] = {
      {"TOOL.ZIP [07] A tool", "[00]", "TOOL.ZIP [08] A tool"},
      {"TOOL.ZIP [99] A tool", "[00]", "TOOL.ZIP [100] A tool"},
      {"TOOL.ZIP [009] A tool", "[00]", "TOOL.ZIP [010] A tool"},
      {"TOOL.ZIP\t\t1.5 first word is a counter", "[00]", "TOOL.ZIP\t\t2.5 first word is a counter"},
      {"TOOL.ZIP    A tool [07] later", "[00]", "TOOL.ZIP    [01] A tool [07] later"},
      {"TOOL.ZIP", "[00]", "TOOL.ZIP     [01]"},
      {"TOOL.ZIP  ", "[00]", "TOOL.ZIP     [01]"},
      {"TOOL.ZIP Text", "00", "TOOL.ZIP 01 Text"},
      {"TOOL.ZIP Text", "<0000>", "TOOL.ZIP <0001> Text"},
      {"TOOL.ZIP [99999999999999999999] many", "[00]", "TOOL.ZIP [100000000000000000000] many"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    // 8 is the length of "TOOL.ZIP"; the search for a counter starts behind it.
    EXPECT_TRUE(RaiseCounter(line, 8, c.zerocounter)) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
  }
  // Every name length works, the short name of the bare line as well.
  std::string line = "LONGERNAME.ZIP";
  RaiseCounter(line, 14, "[00]");
  EXPECT_EQ(line, "LONGERNAME.ZIP [01]");
  line = "A.Z";
  // A bare name is padded to 12 columns plus one blank: 3 characters get 10 blanks here, while the
  // 14 above get just one.
  RaiseCounter(line, 3, "[00]");
  EXPECT_EQ(line, "A.Z          [01]");
  // A counter text without a digit cannot be raised and is put in once.
  line = "TOOL.ZIP Text";
  // False does not mean an untouched line: the counter text has still been inserted.
  EXPECT_FALSE(RaiseCounter(line, 8, "[--]"));
  EXPECT_EQ(line, "TOOL.ZIP [--] Text");
}

TEST(FilesBbs, TheNameMustBeFollowedByABlankATabOrTheLineEnd) {
  EXPECT_TRUE(IsLineOfFile("TOOL.ZIP [01] x", "tool.zip"));
  EXPECT_TRUE(IsLineOfFile("tool.zip\tx", "TOOL.ZIP"));
  EXPECT_TRUE(IsLineOfFile("Tool.Zip", "TOOL.ZIP"));
  EXPECT_FALSE(IsLineOfFile("TOOL.ZIPX [01] x", "TOOL.ZIP"));
  // A leading blank marks a continuation of the description above, even if its text begins with a
  // file name.
  EXPECT_FALSE(IsLineOfFile(" TOOL.ZIP continuation", "TOOL.ZIP"));
  EXPECT_FALSE(IsLineOfFile("TOOL", "TOOL.ZIP"));
  EXPECT_FALSE(IsLineOfFile("TOOL.ZIP x", ""));
}

TEST(FilesBbs, UpdatesTheFirstLineOfTheFileKeepingLineEndsAndABackup) {
  HouseFixture fx;
  const std::string before =
      "TOOL.ZIPX [05] Not this one\r\n"
      "tool.zip  [07] The tool\r\n"
      "          continued description\r\n"
      "TOOL.ZIP  [01] A second line of the same name stays\r\n"
      "OTHER.ARJ " + std::string(3000, 'd') + "\n"
      "LAST.ZIP";
  WriteFile(fx.Path("files.bbs"), before);
  // The list on disk is files.bbs, so it must be found regardless of case; the backup takes its
  // spelling from the disk, the log message from the argument.
  UpdateFilesBbs(fx.ctx(), fx.Path("Files.Bbs"), "TOOL.ZIP", "[00]", false);
  std::string expected = before;
  expected.replace(expected.find("[07]"), 4, "[08]");
  EXPECT_EQ(ReadFile(fx.Path("files.bbs")), expected);
  EXPECT_EQ(ReadFile(fx.Path("files.BAK")), before);
  EXPECT_NE(fx.SelfLogText().find(" TOOL.ZIP, " + fx.Path("Files.Bbs") + " updated.\n"), std::string::npos);

  // A line without line end at the end of the file, and no backup left.
  UpdateFilesBbs(fx.ctx(), fx.Path("files.bbs"), "last.zip", "[00]", true);
  expected.replace(expected.find("LAST.ZIP"), 8, "LAST.ZIP     [01]");
  EXPECT_EQ(ReadFile(fx.Path("files.bbs")), expected);
  // The backup left by the first update has to go as well, not just the new one.
  EXPECT_FALSE(fs::exists(fx.Path("files.BAK")));

  // A name not in the list and a list that is not there.
  UpdateFilesBbs(fx.ctx(), fx.Path("files.bbs"), "NONE.ZIP", "[00]", false);
  EXPECT_EQ(ReadFile(fx.Path("files.bbs")), expected);
  UpdateFilesBbs(fx.ctx(), fx.Path("nowhere/Files.Bbs"), "TOOL.ZIP", "[00]", false);
  const std::string self = fx.SelfLogText();
  EXPECT_NE(self.find(" NONE.ZIP, not found in " + fx.Path("files.bbs") + "\n"), std::string::npos) << self;
  EXPECT_NE(self.find(" TOOL.ZIP, not found in " + fx.Path("nowhere/Files.Bbs") + "\n"), std::string::npos);
  // Only the list, its backup and the self-log: no temporary file stays.
  EXPECT_EQ(DirectoryNames(fx.dir.path()), (std::set<std::string>{"files.BAK", "files.bbs", "self.log"}));
}

// Writing through the link would overwrite the victim with the old list, so the backup must take
// the link's place as a regular file.
TEST(FilesBbs, APlantedLinkAtTheBackupNameIsReplacedNotFollowed) {
  HouseFixture fx;
  WriteFile(fx.Path("victim"), "precious");
  WriteFile(fx.Path("Files.Bbs"), "TOOL.ZIP [01] x\n");
  fs::create_symlink(fx.Path("victim"), fx.Path("Files.BAK"));
  UpdateFilesBbs(fx.ctx(), fx.Path("Files.Bbs"), "tool.zip", "[00]", false);
  EXPECT_EQ(ReadFile(fx.Path("victim")), "precious");
  EXPECT_FALSE(fs::is_symlink(fx.Path("Files.BAK")));
  EXPECT_EQ(ReadFile(fx.Path("Files.BAK")), "TOOL.ZIP [01] x\n");
  EXPECT_EQ(ReadFile(fx.Path("Files.Bbs")), "TOOL.ZIP [02] x\n");
}

// The backup is a copy: the list never has a second name, and a list that
// a run stopped between making a hard-linked backup and renaming the new
// list left with Files.BAK as its second name is counted again, its
// backup's name removed first. A second name elsewhere is still refused.
TEST(FilesBbs, TheBackupIsACopyAndALeftOverBackupLinkIsRepaired) {
  HouseFixture fx;
  WriteFile(fx.Path("Files.Bbs"), "TOOL.ZIP [01] x\n");
  fs::create_hard_link(fx.Path("Files.Bbs"), fx.Path("Files.BAK"));
  UpdateFilesBbs(fx.ctx(), fx.Path("Files.Bbs"), "tool.zip", "[00]", false);
  EXPECT_EQ(ReadFile(fx.Path("Files.Bbs")), "TOOL.ZIP [02] x\n");
  EXPECT_EQ(ReadFile(fx.Path("Files.BAK")), "TOOL.ZIP [01] x\n");
  EXPECT_EQ(fs::hard_link_count(fx.Path("Files.Bbs")), 1u);
  EXPECT_EQ(fs::hard_link_count(fx.Path("Files.BAK")), 1u);

  fs::create_hard_link(fx.Path("Files.Bbs"), fx.Path("elsewhere"));
  UpdateFilesBbs(fx.ctx(), fx.Path("Files.Bbs"), "tool.zip", "[00]", false);
  EXPECT_EQ(ReadFile(fx.Path("Files.Bbs")), "TOOL.ZIP [02] x\n");
  EXPECT_EQ(ReadFile(fx.Path("elsewhere")), "TOOL.ZIP [02] x\n");
}

}  // namespace
}  // namespace qorva
