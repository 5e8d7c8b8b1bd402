// An installed program finds its shipped files; a report is read in UTF-8
// with the console's table.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/driver.h"
#include "core/console_charset.h"
#include "core/home_files.h"
#include "core/run_state.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(InstalledFiles, ShippedFilesOfAProgramInBinLieInShareQorva) {
  EXPECT_EQ(SharedDataDirectory("/usr/bin/"), "/usr/share/qorva/");
  EXPECT_EQ(SharedDataDirectory("/usr/local/bin/"), "/usr/local/share/qorva/");
  EXPECT_EQ(SharedDataDirectory("/opt/fido/bin/"), "/opt/fido/share/qorva/");
  EXPECT_EQ(SharedDataDirectory("/work/qorva/build/"), "");  // a build directory keeps its files beside it
  EXPECT_EQ(SharedDataDirectory("/usr/sbin/"), "");
  EXPECT_EQ(SharedDataDirectory("/bin/"), "/share/qorva/");
}

TEST(InstalledFiles, TheHomeComesFirstThenBesideTheProgramThenShareQorva) {
  TempDir root;
  for (const char* dir : {"home", "usr/bin", "usr/share/qorva"}) fs::create_directories(root.path() / dir);
  RunState run;
  run.homeDirectory = root.str() + "home/";
  run.programDirectory = root.str() + "usr/bin/";
  WriteFile(root.path() / "usr/share/qorva/QORVA.hlp", "shipped");
  EXPECT_EQ(FindHomeFile(run, "QORVA.hlp"), root.str() + "usr/share/qorva/QORVA.hlp");
  WriteFile(root.path() / "usr/bin/QORVA.hlp", "beside");
  EXPECT_EQ(FindHomeFile(run, "QORVA.hlp"), root.str() + "usr/bin/QORVA.hlp");
  WriteFile(root.path() / "home/qorva.HLP", "own");
  EXPECT_EQ(FindHomeFile(run, "QORVA.hlp"), root.str() + "home/qorva.HLP");
  // Nowhere: the home's name, for the message.
  EXPECT_EQ(FindHomeFile(run, "StX.Tpl"), root.str() + "home/StX.Tpl");
}

TEST(ReportInUtf8, FailureMarksBoxDrawingAndCyrillicComeOutReadable) {
  TempDir dir;
  // "►" failed "◄", a box line and "Пр" in code page 866.
  WriteFile(dir.path() / "binkd.stt", std::string("\x10 2:5020/1 \x11 \xC4\xC4 \x8F\xE0\n"));
  test::TestContext tc;
  tc.ctx.run.args = {"--utf8", dir.str() + "binkd.stt"};
  EXPECT_EQ(RunQorva(tc.ctx), 0);
  EXPECT_EQ(tc.Output(), "\u25BA 2:5020/1 \u25C4 \u2500\u2500 \u041F\u0440\n");

  test::TestContext missing;
  missing.ctx.run.args = {"--utf8", dir.str() + "none.stt"};
  EXPECT_EQ(RunQorva(missing.ctx), 1);
  EXPECT_EQ(missing.Output(), "");

  // The console's own table: the same marks on a UTF-8 console, ASCII
  // stand-ins where the character set has none.
  EXPECT_EQ(ConsoleCharset::ForCodeset("UTF-8").Form(0x10), "\u25BA");
  EXPECT_EQ(ConsoleCharset::ForCodeset("ANSI_X3.4-1968").Form(0x11), "<");
}

}  // namespace
}  // namespace qorva
