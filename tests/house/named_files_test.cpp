// Files the housekeeping rewrites, moves or removes by name, in directories
// other users can write: a symbolic link, a hard link or another user's file
// at the name is refused with a message naming it, and the file the name
// leads to stays exactly as it was.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/run_context.h"
#include "house/files_bbs.h"
#include "house/house_fixture.h"
#include "house/log_cut.h"
#include "house/log_maintenance.h"
#include "house/tmail_history.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::HouseFixture;
using test::NumberedLines;
using test::ReadFile;
using test::WriteFile;

enum class Plant { kSymbolicLink, kHardLink, kOtherOwner };

// What is planted, and the end of the line that refuses it.
struct Planted {
  Plant plant;
  const char* what;
  const char* reason;
};

constexpr Planted kPlants[] = {
    {Plant::kSymbolicLink, "symbolic link", " is a symbolic link, left as it is"},
    {Plant::kHardLink, "hard link", " has other hard links, left as it is"},
    {Plant::kOtherOwner, "other owner", " belongs to another user, left as it is"},
};

// Runs the step of a section whose `log` line carries one option.
void MaintainWith(HouseFixture& fx, const std::string& log, void (*set)(SectionSettings&)) {
  SectionSettings& s = fx.ctx().config.settings;
  s = SectionSettings{};
  set(s);
  fx.ctx().run.logPath = log;
  fx.ctx().run.currentSection = 1;
  MaintainSectionLog(fx.ctx());
}

struct Row {
  const char* what;
  const char* name;      // the name QORVA acts on
  std::string contents;  // what the file there holds
  std::function<void(HouseFixture&, const std::string&)> act;
};

TEST(NamedFiles, PlantedNamesAreRefusedAndTheirFilesStayWhole) {
  const std::string log = NumberedLines(0, 64);
  const std::string history = std::string(2, '\x01') + std::string(200, 'h');
  const Row rows[] = {
      {"log cut", "t-mail.log", log,
       [](HouseFixture& fx, const std::string& p) { CutLog(fx.ctx(), p, 4, 1, ""); }},
      {"log kill", "t-mail.log", log,
       [](HouseFixture& fx, const std::string& p) {
         MaintainWith(fx, p, [](SectionSettings& s) { s.logOptions.kill = true; });
       }},
      {"log backup", "t-mail.log", log,
       [](HouseFixture& fx, const std::string& p) {
         fs::create_directory(fx.Path("backup"));
         MaintainWith(fx, p, [](SectionSettings& s) {
           s.logOptions.backup = true;
           s.backupdir = "backup";
         });
       }},
      {"log renext", "t-mail.log", log,
       [](HouseFixture& fx, const std::string& p) {
         MaintainWith(fx, p, [](SectionSettings& s) { s.logOptions.rename = 1; });
       }},
      {"log renlog", "t-mail.log", log,
       [](HouseFixture& fx, const std::string& p) {
         MaintainWith(fx, p, [](SectionSettings& s) { s.logOptions.rename = 2; });
       }},
      {"Files.Bbs", "Files.Bbs", "TOOL.ZIP [07] A tool\r\n",
       [](HouseFixture& fx, const std::string& p) { UpdateFilesBbs(fx.ctx(), p, "TOOL.ZIP", "[00]", false); }},
      {"T-Mail history", "t-mail.his", history,
       [](HouseFixture& fx, const std::string& p) { CorrectHistory(fx.ctx(), p, 100); }},
  };
  const passwd* nobody = ::getpwnam("nobody");
  for (const Row& row : rows) {
    for (const auto& [plant, what, reason] : kPlants) {
      SCOPED_TRACE(std::string(row.what) + ", " + what);
      HouseFixture fx;
      fs::create_directory(fx.Path("area"));
      fs::create_directory(fx.Path("elsewhere"));
      const std::string name = fx.Path("area/") + row.name;
      std::string victim = fx.Path("elsewhere/victim");
      if (plant == Plant::kOtherOwner) {
        // Another user's file under the name itself: it would change hands.
        if (::geteuid() != 0 || nobody == nullptr) {
          std::printf("other owner case not run: needs root and a user nobody\n");
          continue;
        }
        victim = name;
        WriteFile(victim, row.contents);
        ASSERT_EQ(::chown(victim.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      } else {
        WriteFile(victim, row.contents);
        if (plant == Plant::kSymbolicLink) fs::create_symlink(victim, name);
        if (plant == Plant::kHardLink) fs::create_hard_link(victim, name);
      }
      struct stat before {};
      ASSERT_EQ(::stat(victim.c_str(), &before), 0);
      row.act(fx, name);

      EXPECT_EQ(ReadFile(victim), row.contents);
      struct stat after {};
      ASSERT_EQ(::stat(victim.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_TRUE(fs::exists(fs::symlink_status(name)));  // the name itself is still there
      EXPECT_NE(fx.tc.Output().find("[?] " + name + reason + "\n"), std::string::npos) << fx.tc.Output();
      EXPECT_NE(fx.SelfLogText().find(name + reason), std::string::npos);
      // Nothing was left beside the name (a temporary file, a backup).
      EXPECT_EQ(test::DirectoryNames(fx.Path("area")), std::set<std::string>{row.name});
    }
  }
}

// A file that is the name itself and the run's own is still cut, and
// Files.Bbs still counts: the checks refuse only what they must.
TEST(NamedFiles, TheRunsOwnFilesAreStillRewritten) {
  HouseFixture fx;
  WriteFile(fx.Path("t-mail.log"), NumberedLines(0, 64));
  EXPECT_TRUE(CutLog(fx.ctx(), fx.Path("t-mail.log"), 4, 1, ""));
  EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), NumberedLines(49, 15));
  WriteFile(fx.Path("Files.Bbs"), "TOOL.ZIP [07] A tool\n");
  UpdateFilesBbs(fx.ctx(), fx.Path("Files.Bbs"), "TOOL.ZIP", "[00]", true);
  EXPECT_EQ(ReadFile(fx.Path("Files.Bbs")), "TOOL.ZIP [08] A tool\n");
}

}  // namespace
}  // namespace qorva
