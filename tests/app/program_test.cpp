#include <gtest/gtest.h>

#include "support/test_support.h"

namespace qorva {
namespace {

using test::InstallHomeFiles;
using test::TempDir;
using test::WriteFile;

// Runs a copy of the built program in a temporary home directory, as a
// sysop would: the home is where the program lies, the current directory is
// the home too.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    InstallHomeFiles(home.path(), true);
    WriteFile(home.path() / "binkd.log", "");
    WriteFile(home.path() / "QORVA.ctl", "log binkd.log\n");
  }

  using Result = test::ShellResult;

  // Arguments are passed single-quoted to the shell.
  Result Run(const std::vector<std::string>& args, const std::string& locale = "C") {
    std::string command = "cd '" + home.str() + "' && LC_ALL=" + locale + " ./qorva";
    for (const std::string& a : args) {
      std::string quoted;
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " '" + quoted + "'";
    }
    return test::RunShell(command + " </dev/null");
  }

  TempDir home;
};

TEST_F(ProgramTest, NormalRunAndExactStartUpLines) {
  Result r = Run({});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The C locale has no check mark: "[+]" stands in for "[√]".
  EXPECT_EQ(r.output.rfind("\nQORVA 0.34/Alpha-11/LNX  statistics for FidoNet mailer logs\n[+] Language: English\n", 0), 0u)
      << r.output;
  EXPECT_NE(r.output.find("[+] Processing log binkd.log\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[+] Done, time elapsed 00:00:0"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(home.path() / "QORVA.bin"));
}

TEST_F(ProgramTest, Utf8LocaleShowsTheCheckMark) {
  Result r = Run({}, "C.UTF-8");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("[√] Language: English\n"), std::string::npos) << r.output;
}

TEST_F(ProgramTest, VersionOnly) {
  Result r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "QORVA 0.34/Alpha-11/LNX\n");
}

TEST_F(ProgramTest, DamagedLanguageFileEndsBeforeAnythingElse) {
  std::string lng = test::ReadFile(home.path() / "QORVA.lng");
  lng[10] ^= 0x20;
  WriteFile(home.path() / "QORVA.lng", lng);
  Result r = Run({"-x"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.output, "\nQORVA 0.34/Alpha-11/LNX  statistics for FidoNet mailer logs\nCan't accept language file\n"
                      "qorva: Can't accept language file " + home.str() + "QORVA.lng\n");
}

// Odd command lines: none may crash the program; each ends with 0 or 1 and,
// when it fails, with a "[?] " line that says why.
TEST_F(ProgramTest, OddCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string line;  // expected on the console ("" for none in particular)
  } cases[] = {
      {{""}, 0, ""},
      {{"/etc/passwd", "word"}, 0, ""},
      {{"-"}, 1, "[?] Fatal error: Unknown option -\n"},
      {{"--"}, 1, "[?] Fatal error: Unknown option --\n"},
      {{"--help"}, 0, "\nUsage: qorva [-c<file>] [options]\n"},
      {{"-H"}, 1, "\nUsage: qorva [-c<file>] [options]\n"},
      {{"-c"}, 1, "[?] Fatal error: Missing value of option -C\n"},
      {{"-c", "qorva.ctl"}, 0, ""},
      {{"-cQORVA.CTL"}, 0, ""},
      {{"-m", "-M"}, 1, "[?] Fatal error: Option given twice -M\n"},
      {{"-q", "-x", "-q"}, 1, "[?] Fatal error: Option given twice -Q\n"},
      {{"-\xFB"}, 1, "[?] Fatal error: Unknown option -+\n"},  // shown in the C locale
      {{"-d"}, 0, ""},
      {{"-gZ"}, 0, "[?] Unknown sub-option of -G: Z\n"},
      {{"-z"}, 0, ""},
      {{"-n"}, 0, ""},
      {{"-n", ",,,"}, 0, ""},
      {{"-n999999999999999999999"}, 0, "[?] Section number out of range: 999999999999999999999\n"},
      {{"-p"}, 1, "[?] Fatal error: Bad start day count in period (-p); a start day count is a number of days back"},
      // A count that reaches past what time values hold names its value.
      {{"-p0-40000"}, 1, "[?] Fatal error: Bad end day count in period: 40000 (-p0-40000); an end day count"},
      {{"-p", "abc"}, 1, "[?] Fatal error: "},
      {{"-s"}, 0, ""},
      {{"-l"}, 0, ""},
      {{"-c" + std::string(5000, 'x')}, 1, "[?] Fatal error: Can't open configuration file"},
      {{"-p" + std::string(5000, '1')}, 1, "[?] Fatal error: "},
      {{"-s" + std::string(5000, '/')}, 0, ""},  // names a directory, no log: nothing to read
      {{"-d" + std::string(300, 'y')}, 0, "[?] Unknown sub-option of -D: Y\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a.substr(0, 40) + "]";
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.output.substr(0, 2000);
    if (!c.line.empty()) {
      EXPECT_NE(r.output.find(c.line), std::string::npos) << shown << "\n" << r.output.substr(0, 2000);
    }
  }
}

}  // namespace
}  // namespace qorva
