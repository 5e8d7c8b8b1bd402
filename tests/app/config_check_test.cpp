// Mistakes in the configuration are named and make the exit code say so,
// in a run and in --check; --check and --list write nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/driver.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::InstallHomeFiles;
using test::TempDir;
using test::TestContext;
using test::WriteFile;

// Each test writes a configuration into a temporary home directory, runs the whole program in this
// process through RunQorva and compares the exit code, the console text and the files left behind.
// Station supplies a valid base to which a test adds the lines it is about, Run executes it, and
// Written then lists what the program created. GoogleTest builds a new fixture for each test, but
// all runs within one test share the same home, so files from an earlier run stay until the test
// removes them.
class ConfigCheckTest : public ::testing::Test {
 protected:
  ConfigCheckTest() {
    InstallHomeFiles(home.path());
    fs::create_directory(home.path() / "out");
    fs::create_directory(home.path() / "inbound");
    WriteFile(home.path() / "binkd.log", "");
  }
  // Joins without a separator, so it relies on the home string ending in a slash.
  std::string Path(const std::string& name) const { return home.str() + name; }
  // A station that is right but for the lines given.
  std::string Station(const std::string& lines) const {
    return "log " + Path("binkd.log") + "\noutput " + Path("out") + "\n" + lines;
  }
  struct Outcome {
    int exitCode;
    std::string out;
  };
  // The context is new on every call; only the files in the home directory carry over from one run
  // to the next.
  Outcome Run(const std::string& config, std::vector<std::string> args) {
    WriteFile(home.path() / "QORVA.ctl", config);
    TestContext tc;
    tc.platform.home = home.str();
    tc.ctx.run.args = std::move(args);
    const int code = RunQorva(tc.ctx);
    return {code, tc.Output()};
  }
  // Everything in the home and output directories but the files the test
  // put there.
  std::vector<std::string> Written() const {
    // Collects bare names without their directory, in whatever order the iterator yields them, so
    // the tests compare only lists of at most one name.
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path())) {
      const std::string name = e.path().filename().string();
      if (name == "binkd.log" || name == "b2.log" || name == "QORVA.ctl" || name == "QORVA.lng" || name == "QORVA.hlp" ||
          name.ends_with(".Tpl") || e.is_directory())
        continue;
      found.push_back(name);
    }
    return found;
  }

  TempDir home;
};

TEST_F(ConfigCheckTest, EachMistakeIsNamedAndTheExitCodeSaysSo) {
  struct Case {
    const char* what;
    std::string config;
    std::string line;  // as the console shows it
    // A run gives 5 for a mistake in the configuration text but 3 for a missing log or directory,
    // while --check gives 5 for both kinds.
    int runCode;       // exit code of a run
  };
  // In the missing log case the replaced length is the 4 characters of "log " plus the path, which
  // swaps the first line and keeps its line end.
  const std::vector<Case> cases = {
      {"misspelt keyword", Station("lgo " + Path("x.log") + "\n"), "[?] Unknown keyword in line 3: \"lgo\"", 5},
      {"misspelt option word", Station("statistics total,sumary,graphic\n"),
       "[?] Unknown word \"sumary\" in statistics, line 3", 5},
      {"misspelt word of a keyword with a path", Station("dirlist " + Path("d.lst") + " nobakup\n"),
       "[?] Unknown word \"nobakup\" in dirlist, line 3", 5},
      {"area without frompkt", Station("area MY.STAT\nareapath " + Path("inbound") + "\n"),
       "[?] area MY.STAT is set, but frompkt is missing: nothing is posted", 5},
      {"frompkt without area", Station("frompkt 2:5020/9999\n"),
       "[?] frompkt 2:5020/9999 is set, but area is missing: nothing is posted", 5},
      {"section number out of range", Station("[300]nodes 2:5020/*\n"),
       "[?] Bad section number in line 3: \"[300]nodes\"", 5},
      {"bad value", Station("cutlog " + Path("x.log") + " 12k\n"), "[?] Bad value in line 3: \"12k\"", 5},
      {"missing output directory", "log " + Path("binkd.log") + "\noutput " + Path("nowhere") + "\n",
       "[?] Output directory missing, section skipped: " + Path("nowhere") + "/ (section *)", 3},
      {"missing log", Station("").replace(0, 4 + Path("binkd.log").size(), "log " + Path("gone.log")),
       "[?] Log file not found: " + Path("gone.log"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run(c.config, {});
    EXPECT_EQ(run.exitCode, c.runCode);
    EXPECT_NE(run.out.find(c.line + "\n"), std::string::npos) << run.out;
    // Clears what the run wrote, so that anything found after --check was written by --check.
    // Names from inside "out" do not exist directly under home, where remove_all does nothing;
    // recreating "out" below deals with those.
    for (const std::string& name : Written()) fs::remove_all(home.path() / name);
    fs::remove_all(home.path() / "out");
    fs::create_directory(home.path() / "out");

    const Outcome check = Run(c.config, {"--check"});
    EXPECT_EQ(check.exitCode, 5);
    // The leading line end demands that the message starts a line of its own, which the search in
    // the run's output does not.
    EXPECT_NE(check.out.find("\n" + c.line + "\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("[?] Problems found: "), std::string::npos) << check.out;
    EXPECT_EQ(Written(), std::vector<std::string>{}) << check.out;
  }
}

TEST_F(ConfigCheckTest, OneUnknownWordLeavesTheWordsAfterItInForce) {
  // A log with sessions is needed here: the total report removes its file when there are none, as
  // with the fixture's empty log.
  fs::copy_file(fs::path(QORVA_SOURCE_DIR) / "examples/station/logs/binkd.log", home.path() / "binkd.log",
                fs::copy_options::overwrite_existing);
  const Outcome run = Run(Station("statistics total,sumary,graphic\n"), {});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(fs::exists(home.path() / "out" / "binkd.stt")) << run.out;
  EXPECT_TRUE(fs::exists(home.path() / "out" / "binkd.stg")) << run.out;
}

TEST_F(ConfigCheckTest, CheckShowsEverySectionAndWritesNothing) {
  // Section 1 has no archive and section 2 no output, so the listing must show "none" for the one
  // and the home directory for the other. There is no topkt either, and the expected destination
  // equals the frompkt address.
  const std::string config = "address 2:5020/9999\nstatistics total,summary,graphic\narea MY.STAT\nareapath " +
                             Path("inbound") + "\nfrompkt 2:5020/9999\npostfiles 12 total+summary,graphic\n"
                             "[1] log " + Path("binkd.log") + "\n[1] output " + Path("out") + "\n[2] log " +
                             Path("b2.log") + " rotated\n[2] archive " + Path("b2.db") + "\ndirlist " +
                             Path("dirs.lst") + "\n";
  WriteFile(home.path() / "b2.log", "");
  WriteFile(home.path() / "b2.log.1", "");
  const Outcome check = Run(config, {"--check"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  // The rotated log expands to its members, with b2.log.1 ahead of b2.log.
  const std::string expected =
      "[1] log " + Path("binkd.log") + "\n    output " + Path("out") + "/\n    posting total+,summary,graphic to "
      "MY.STAT from 2:5020/9999 to 2:5020/9999, packets in " + Path("inbound") + "/\n    archive none\n"
      "[2] log " + Path("b2.log") + " rotated\n    member " + Path("b2.log.1") + "\n    member " + Path("b2.log") +
      "\n    output " + home.str() + "\n    posting total+,summary,graphic to MY.STAT from 2:5020/9999 to "
      "2:5020/9999, packets in " + Path("inbound") + "/\n    archive " + Path("b2.db") + "\n"
      "[\xFB] No problems found\n";
  EXPECT_EQ(check.out, expected);
  EXPECT_EQ(Written(), std::vector<std::string>{"b2.log.1"});  // put there above

  const Outcome list = Run(config, {"--list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "[1] log " + Path("binkd.log") + "\n[2] log " + Path("b2.log") + " rotated\n");
  const Outcome typo = Run(config + "lgo x\n", {"--list"});
  EXPECT_EQ(typo.exitCode, 5);
  EXPECT_EQ(typo.out, list.out + "[?] Unknown keyword in line 12: \"lgo\"\n");
}

TEST_F(ConfigCheckTest, QuietRunShowsOnlyWarningsAndErrors) {
  const Outcome clean = Run(Station(""), {"--quiet"});
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.out, "");
  const Outcome typo = Run(Station("lgo x\n"), {"--quiet"});
  EXPECT_EQ(typo.exitCode, 5);
  // Compared whole rather than searched, so any additional line of output fails the test.
  EXPECT_EQ(typo.out, "[?] Unknown keyword in line 3: \"lgo\"\n");
  // -q keeps its meaning (post nothing) and says nothing about it.
  const Outcome noPosting = Run(Station("area MY.STAT\nfrompkt 2:5020/9999\n"), {"-q", "--quiet"});
  EXPECT_EQ(noPosting.exitCode, 0);
  EXPECT_EQ(noPosting.out, "");
}

}  // namespace
}  // namespace qorva
