// The eight reports made from real mailer logs (T-Mail, BinkD and the GPM
// family's fixtures) by a whole run, compared byte for byte with the
// expected files in tests/fixtures/reports/golden/logs/<mailer>/. The home
// directory's path, which changes from run to run, reads "HOME/" there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/golden.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;

struct MailerLog {
  const char* name;     // the section's log and report directory
  const char* fixture;  // under tests/fixtures/logs/
};

const MailerLog kLogs[] = {
    {"tmail", "tmail/sessions.log"},
    {"binkd", "binkd/binkd09.log"},
    {"gpm", "third/gpm.log"},
};

const char kLetters[] = {'t', 'a', 'g', 'f', 'c', 'd', 's', 'm'};

std::string WithoutHome(std::string text, const std::string& home) {
  for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 5))
    text.replace(at, home.size(), "HOME/");
  return text;
}

TEST(GoldenLogsTest, EveryReportOfEachMailersLog) {
  test::TempDir home;
  test::InstallHomeFiles(home.path());
  std::string config =
      "statistics total,summary,graphic,filelist,cps,disk,sysop,mailer\n"
      "disk C free\nfilelist *.*\n";
  int section = 0;
  for (const MailerLog& log : kLogs) {
    fs::copy_file(fs::path(QORVA_SOURCE_DIR) / "tests/fixtures/logs" / log.fixture,
                  home.path() / (std::string(log.name) + ".log"));
    fs::create_directory(home.path() / log.name);
    const std::string prefix = "[" + std::to_string(++section) + "] ";
    config += prefix + "log " + home.str() + log.name + ".log\n";
    config += prefix + "output " + home.str() + log.name + "\n";
  }
  test::WriteFile(home.path() / "QORVA.ctl", config);
  test::TestContext tc;
  tc.platform.home = home.str();
  tc.platform.drives['C'] = DriveInfo{true, "/srv", "[ext4]", int64_t{40} << 30, int64_t{15} << 30, int64_t{23} << 30};
  ASSERT_EQ(RunQorva(tc.ctx), 0) << tc.Output();
  for (const MailerLog& log : kLogs) {
    for (char letter : kLetters) {
      const std::string file = std::string(log.name) + ".st" + letter;
      SCOPED_TRACE(file);
      const fs::path report = home.path() / log.name / file;
      ASSERT_TRUE(fs::exists(report)) << tc.Output();
      test::ExpectGolden(WithoutHome(test::ReadFile(report), home.str()), std::string("logs/") + log.name + "/" + file);
    }
  }
}

}  // namespace
}  // namespace qorva
