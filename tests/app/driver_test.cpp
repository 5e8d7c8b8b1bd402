/*
 * Checks what one run of RunQorva shows and leaves behind: the console text, the self-log, the
 * report files and the exit code. A test first puts logs, templates and a QORVA.ctl into the home
 * directory, then sets the arguments and starts the run, and afterwards compares text and files.
 * Files stay in the home directory between the runs of one test, so a test with several runs makes
 * a new TestContext for each and clears or overwrites what the next one must not find. The exit
 * codes expected are 0 for a finished run, 1 for a fatal error or the help, 2 for the language
 * file and 3 for a skipped section. ElapsedText is tested directly, without a home directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/driver.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::InstallHomeFiles;
using test::ReadFile;
using test::TempDir;
using test::TestContext;
using test::WriteFile;

// One raw byte, as the console output carries it. It must stand before kBannerLines, which is
// built from it during static initialization in the order of definition.
const std::string kCheck = "\xFB";
const std::string kBannerLines =
    "\nQORVA 0.34/Alpha-11/LNX  statistics for FidoNet mailer logs\n[" + kCheck +
    "] Language: English\n";

// Runs the whole driver in process on a home directory in a temporary
// directory, with the fake platform's fixed clock and memory.
class DriverTest : public ::testing::Test {
 protected:
  // The home files must be in place before a run; tests of a missing language or help file remove
  // theirs afterwards.
  DriverTest() {
    InstallHomeFiles(home.path());
    tc.platform.home = home.str();
  }
  void Config(const std::string& text) { WriteFile(home.path() / "QORVA.ctl", text); }
  // Returns the exit code. The state of the run stays in tc, so that tests can look at tc.Output()
  // and tc.ctx.run afterwards.
  int Run(std::vector<std::string> args = {}) {
    tc.ctx.run.args = std::move(args);
    return RunQorva(tc.ctx);
  }
  // Joins without adding a separator, so home.str() has to end in one. Path("") is therefore the
  // home directory itself, and serves as an output directory below.
  std::string Path(const std::string& name) const { return home.str() + name; }

  // Declared before tc, so the directory is made first and outlives the context that refers to it.
  TempDir home;
  TestContext tc;
};

TEST_F(DriverTest, GlobalSectionRunWritesTheStepLinesInOrder) {
  WriteFile(home.path() / "binkd.log", "");
  Config("log " + Path("binkd.log") + "\nselflog " + Path("self.log") + " normal\n");
  ASSERT_EQ(Run(), 0);
  const std::string out = tc.Output();
  // rfind with position 0 can match at the start only, which makes this a prefix test: nothing may
  // be printed before the banner.
  EXPECT_EQ(out.rfind(kBannerLines, 0), 0u) << out;
  // One search for the joined text proves that the lines follow each other with nothing between.
  // Without a period in the configuration the bounds are the whole year, 01/01 to 31/12.
  const std::string steps = "[" + kCheck + "] Processing log " + Path("binkd.log") + "\n[*] Required: 643k\n"
                            "[*] Looking from 01/01 00:00:00 to 31/12 23:59:59\n[*] Nodes: ";
  EXPECT_NE(out.find(steps), std::string::npos) << out;
  EXPECT_NE(out.find("[*] Processed: 0, speed: 0 events/sec\n"), std::string::npos) << out;
  // The line is first written with two blanks in front of the bracket. The carriage return then
  // goes back to its start, and "[" with the check mark overwrites those blanks, so a terminal
  // shows a ticked "Section done".
  EXPECT_NE(out.find("  ] Section done\r[" + kCheck + "\n\n"), std::string::npos) << out;
  const std::string closing = "[" + kCheck + "] Done, time elapsed 00:00:00\n";
  // Must stop the test when the output is too short: the unsigned subtraction in the next check
  // would wrap round and substr would throw.
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);

  const std::string log = ReadFile(Path("self.log"));
  EXPECT_NE(log.find(" \xE2\x96\xA0 Starting (" + Path("QORVA.ctl") + ") QORVA 0.34/Alpha-11/LNX/English\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" [*] Processing: " + Path("binkd.log") + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Looking from 01/01 00:00:00 to 31/12 23:59:59\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Memory required: 618k\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Sessions processed: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" \xE2\x96\xA0 Shutdown (exit code 0)\n"), std::string::npos) << log;
  // The work file must not outlive the run.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "qorva.t$t"));
}

TEST_F(DriverTest, SelfLogLevelNoneKeepsStartAndShutdownOnly) {
  WriteFile(home.path() / "binkd.log", "");
  Config("log " + Path("binkd.log") + "\nselflog " + Path("self.log") + " none\n");
  ASSERT_EQ(Run(), 0);
  // Compares the whole file, so any further line fails the test. The empty first line belongs to
  // the start entry, and the time stamps come from the platform's fixed clock.
  EXPECT_EQ(ReadFile(Path("self.log")),
            "\n16/12 12:00:00 \xE2\x96\xA0 Starting (" + Path("QORVA.ctl") + ") QORVA 0.34/Alpha-11/LNX/English\n"
            "16/12 12:00:00 \xE2\x96\xA0 Shutdown (exit code 0)\n");
}

TEST_F(DriverTest, SectionsRunInOrderAndTheGlobalOneWithoutLogIsSkipped) {
  for (const char* name : {"a.log", "b.log", "c.log"}) WriteFile(home.path() / name, "");
  // The sections are written in the order 3, 1, 2 to show that their numbers, not their places in
  // the configuration, decide the order of the run.
  Config("selflog " + Path("self.log") + " tiny\n[3] log " + Path("c.log") + "\n[1] log " +
         Path("a.log") + "\n[2] log " + Path("b.log") + "\n");
  ASSERT_EQ(Run(), 0);
  const std::string log = ReadFile(Path("self.log"));
  std::size_t one = log.find("[1] Processing: " + Path("a.log"));
  std::size_t two = log.find("[2] Processing: " + Path("b.log"));
  std::size_t three = log.find("[3] Processing: " + Path("c.log"));
  ASSERT_NE(one, std::string::npos) << log;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // The global lines name a self-log but no log, so there is nothing to process under "*".
  EXPECT_EQ(log.find("[*] Processing"), std::string::npos) << log;

  // -n picks sections; a single number also turns multiline off.
  TestContext again;
  again.platform.home = home.str();
  // The list takes sections 1 and 3 and leaves out 2. The new context keeps the first run's
  // output, which names b.log, out of the check below.
  again.ctx.run.args = {"-n1,3"};
  ASSERT_EQ(RunQorva(again.ctx), 0);
  const std::string out = again.Output();
  EXPECT_NE(out.find("Processing log " + Path("a.log")), std::string::npos);
  EXPECT_EQ(out.find("Processing log " + Path("b.log")), std::string::npos);
  EXPECT_NE(out.find("Processing log " + Path("c.log")), std::string::npos);
}

TEST_F(DriverTest, EachSectionWritesToItsOwnSelfLogUntilAnotherIsNamed) {
  for (const char* name : {"a.log", "b.log", "c.log"}) WriteFile(home.path() / name, "");
  Config("[1] log " + Path("a.log") + "\n[1] selflog " + Path("one.log") + " tiny\n[2] log " +
         Path("b.log") + "\n[2] selflog " + Path("two.log") + "\n[3] log " + Path("c.log") + "\n");
  ASSERT_EQ(Run(), 0);
  const std::string one = ReadFile(Path("one.log"));
  const std::string two = ReadFile(Path("two.log"));
  EXPECT_NE(one.find("[1] Processing: " + Path("a.log")), std::string::npos) << one;
  // The shutdown line goes to the file in use at the end, which is no longer this one.
  EXPECT_EQ(one.find("Shutdown"), std::string::npos) << one;
  // Section 3 names no file: it keeps the second one, as does the shut-down line.
  EXPECT_NE(two.find("[2] Processing: " + Path("b.log")), std::string::npos) << two;
  EXPECT_NE(two.find("[3] Processing: " + Path("c.log")), std::string::npos) << two;
  EXPECT_NE(two.find("\xE2\x96\xA0 Shutdown"), std::string::npos) << two;
  EXPECT_EQ(two.find("a.log"), std::string::npos) << two;
}

TEST_F(DriverTest, MultilineScansEverySectionAndReportsOnceAtTheEnd) {
  for (const char* name : {"a.log", "b.log", "c.log"}) WriteFile(home.path() / name, "");
  Config("statistics total,multiline\n[1] log " + Path("a.log") + "\n[2] log " + Path("b.log") +
         "\n[3] log " + Path("c.log") + "\n");
  ASSERT_EQ(Run(), 0);
  const std::string out = tc.Output();
  EXPECT_NE(out.find("[" + kCheck + "] Multiline mode: one set of reports for all logs\n"), std::string::npos)
      << out;
  // Counts occurrences by searching again from one character after each hit; npos ends the loop.
  auto count = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("[*] Processed: "), 3) << out;
  EXPECT_EQ(count("Section done"), 1) << out;
  // Compares the first "Section done" with the last "Processed", so no section may be closed
  // before all three scans are over.
  EXPECT_GT(out.find("Section done"), out.rfind("[*] Processed: "));
  EXPECT_EQ(tc.ctx.run.sectionsProcessed, 3);
}

// Each section of a combined run stores the sessions of its own period;
// the combined reports hold those of the global period only.
TEST_F(DriverTest, MultilineReportsHoldTheGlobalPeriodWhateverTheSectionsStored) {
  // Makes the three lines of a five-second session. The text in `at` stops after the tens of the
  // seconds, and each line adds the last digit: "10:00:0" becomes 10:00:00 for the first two lines
  // and 10:00:05 for the last.
  auto session = [](const char* day, int node) {
    const std::string at = std::string("+ ") + day + " Dec 10:00:0";
    const std::string address = "2:5020/" + std::to_string(node) + "@fidonet";
    return at + "0 [300] incoming session with 10.0.0.1\n" + at + "0 [300] addr: " + address + "\n" + at +
           "5 [300] done (from " + address + ", OK, S/R: 0/0 (0/0 bytes))\n";
  };
  // Nodes 1 and 2 call on the 10th and 11th here, nodes 3 and 4 on the 11th and 12th in b.log.
  // Section 1 keeps the 10th, so node 1; section 2 keeps both of its nodes. The global 11/12 then
  // leaves node 3 alone. Node 2 called on that day too, but its own section's period had already
  // shut it out.
  WriteFile(home.path() / "a.log", session("10", 1) + session("11", 2));
  WriteFile(home.path() / "b.log", session("11", 3) + session("12", 4));
  WriteFile(home.path() / "StT.Tpl", "%body\n@Address\n%end\n");
  // The first value of a keyword wins: the sections' periods stand first.
  Config("[1] log " + Path("a.log") + "\n[1] period 10/12\n[2] log " + Path("b.log") +
         "\n[2] period 11/12-12/12\nstatistics total,multiline\noutput " + Path("") + "\nperiod 11/12\n");
  // The log lines carry no year, so the clock is set to a December day shortly after the sessions.
  tc.platform.now = LocalDateTime{2026, 12, 16, 3, 20, 0, 0, 0};
  ASSERT_EQ(Run(), 0) << tc.Output();
  EXPECT_EQ(ReadFile(Path("Station.Stt")), "\n2:5020/3\n") << tc.Output();
}

TEST_F(DriverTest, MultilineOnASectionsOwnLinesLeavesTheSectionsReportedOnTheirOwn) {
  for (const char* name : {"a.log", "b.log"}) WriteFile(home.path() / name, "");
  // Both sections ask for multiline and no global line does, so the run must not become a combined
  // one.
  Config("[1] statistics total,multiline\n[1] log " + Path("a.log") +
         "\n[2] statistics total,multiline\n[2] log " + Path("b.log") + "\n");
  ASSERT_EQ(Run(), 0);
  const std::string out = tc.Output();
  EXPECT_NE(out.find("[?] Section 1: multiline is set for the whole run by the global lines; ignored here\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Multiline mode"), std::string::npos) << out;
  // Both sections end with their reports; none is gathered for a combined
  // report that would never come.
  const std::size_t first = out.find("Section done");
  // Has to stop the test on npos, because first + 1 would then wrap to 0 and the second search
  // would start from the beginning.
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("Section done", first + 1), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Station.St-"));
}

TEST_F(DriverTest, OptionSReadsTheGivenLogAsSectionZero) {
  WriteFile(home.path() / "other.log", "");
  Config("selflog " + Path("self.log") + " tiny\n[1] log " + Path("a.log") + "\n");
  // The option and its file name are two separate arguments here. The global self-log still
  // applies, while section 1 is left out: its a.log does not exist and would be named in a warning
  // if it were tried.
  ASSERT_EQ(Run({"-s", Path("other.log")}), 0);
  const std::string log = ReadFile(Path("self.log"));
  EXPECT_NE(log.find("[0] Processing: " + Path("other.log")), std::string::npos) << log;
  EXPECT_EQ(log.find("a.log"), std::string::npos) << log;
}

// A log that is not there skips its section: nothing is created, the
// reports of the last run stay, the path is named and the exit code says so.
TEST_F(DriverTest, MissingLogSkipsTheSectionAndCreatesNothing) {
  // A plain file used as a directory in the third case, so that the path fails with "Not a
  // directory" instead of being reported as not found.
  WriteFile(home.path() / "plain", "");
  struct Case {
    std::string log;
    std::string warning;
  } cases[] = {
      {Path("Missing.LOG"), "[?] Log file not found: " + Path("Missing.LOG") + "\n"},
      {Path("nodir/binkd.log"), "[?] Log file not found: " + Path("nodir/binkd.log") + "\n"},
      {Path("plain/binkd.log"), "[?] Can't read log " + Path("plain/binkd.log") + ": Not a directory\n"},
      {home.str(), "[?] Can't read log " + home.str() + "binkd: Is a directory\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories(home.path() / "out");
    // Reports of an earlier run under names that these logs could give. Each must keep its
    // content.
    for (const char* report : {"missing.stt", "binkd.stt", "binkd.sts"}) WriteFile(home.path() / "out" / report, "last night\n");
    // Each case must find its warning in a self-log of its own run, not in one left by the case
    // before.
    std::filesystem::remove(home.path() / "self.log");
    // The bare home path only marks the directory case. The log named in the configuration is then
    // home plus "binkd", and that directory is created further down, before the run.
    const bool isDirectory = c.log == home.str();
    Config("selflog " + Path("self.log") + " normal\nstatistics total\noutput " + Path("out") + "\nlog " +
           (isDirectory ? home.str() + "binkd" : c.log) + "\n");
    if (isDirectory) std::filesystem::create_directory(home.path() / "binkd");
    TestContext run;
    run.platform.home = home.str();
    run.ctx.run.args = {};
    EXPECT_EQ(RunQorva(run.ctx), 3) << c.log;
    const std::string out = run.Output();
    EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    EXPECT_EQ(out.find("Fatal error"), std::string::npos) << out;
    // substr(4) drops the console's "[?] " mark, since the self-log writes the same text without
    // it.
    EXPECT_NE(ReadFile(Path("self.log")).find(c.warning.substr(4)), std::string::npos) << c.log;
    int reports = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.path() / "out")) {
      EXPECT_EQ(ReadFile(e.path()), "last night\n") << e.path();
      ++reports;
    }
    // The loop above would also pass on an empty or a fuller directory; the count shows that no
    // report was removed or added.
    EXPECT_EQ(reports, 3) << c.log;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "missing.log"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Missing.LOG"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "nodir"));
  }
}

// The self-log tells why a run ended, with the warnings said before it was
// named (the configuration's, the command line's) ahead of the reason.
TEST_F(DriverTest, FatalErrorAndEarlierWarningsReachTheSelfLog) {
  WriteFile(home.path() / "binkd.log", "");
  Config("selflog " + Path("self.log") + " tiny\nbogus word\nlog " + Path("binkd.log") + "\n");
  // The unknown sub-option is only a warning, so the options after it are still read and the bad
  // period is what ends the run. The date 99/99 is reported with the time 00:00:00 filled in.
  EXPECT_EQ(Run({"-gq", "-p99/99"}), 1);
  const std::string log = ReadFile(Path("self.log"));
  const std::size_t keyword = log.find(" Unknown keyword in line 2: \"bogus\"\n");
  const std::size_t option = log.find(" Unknown sub-option of -G: Q\n");
  const std::size_t fatal = log.find(" Fatal error: Bad period start date or time: 99/99 00:00:00 (-p99/99)");
  EXPECT_NE(keyword, std::string::npos) << log;
  EXPECT_NE(option, std::string::npos) << log;
  ASSERT_NE(fatal, std::string::npos) << log;
  EXPECT_LT(keyword, fatal);
  EXPECT_LT(option, fatal);
}

TEST_F(DriverTest, SelfLogKeepsCodePage866WhenAsked) {
  WriteFile(home.path() / "binkd.log", "");
  Config("selflog " + Path("self.log") + " none,cp866\nlog " + Path("binkd.log") + "\n");
  ASSERT_EQ(Run(), 0);
  // The same square that the other self-logs hold as the three UTF-8 bytes E2 96 A0 is the single
  // byte FE in code page 866. The start line is there to check even at level none.
  EXPECT_NE(ReadFile(Path("self.log")).find(" \xFE Starting (" + Path("QORVA.ctl") + ")"), std::string::npos);
}

TEST_F(DriverTest, LogFoundWhateverItsCase) {
  // Differs from the configured name in case only. The last check of this test needs a file system
  // that tells the two names apart, or binkd.log would seem to exist.
  WriteFile(home.path() / "BinkD.Log", "");
  Config("log " + Path("binkd.log") + "\n");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(tc.Output().find("created empty"), std::string::npos) << tc.Output();
  EXPECT_FALSE(std::filesystem::exists(home.path() / "binkd.log"));
}

TEST_F(DriverTest, NotEnoughMemorySkipsTheScan) {
  WriteFile(home.path() / "binkd.log", "");
  Config("log " + Path("binkd.log") + "\n");
  // Less than the 643k that a section with an empty log asks for. A lack of memory is no failure
  // of the run: the section is closed as usual and the exit code stays 0.
  tc.platform.memory = 500000;
  ASSERT_EQ(Run(), 0);
  const std::string out = tc.Output();
  EXPECT_NE(out.find("[?] Not enough memory for this section\n  ] Section done\r[" + kCheck + "\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Processed:"), std::string::npos);
}

TEST_F(DriverTest, DownloadMarksAreKeptPerSection) {
  WriteFile(home.path() / "binkd.log", "");
  WriteFile(home.path() / "QORVA.Lst", "stale\n");
  Config("dirlist " + Path("dirs.lst") + "\n[7] log " + Path("binkd.log") + "\n");
  ASSERT_EQ(Run(), 0);
  const std::string marks = ReadFile(home.path() / "QORVA.Dlc");
  // The comparison covers the length too: exactly 1024 zero bytes. The fill constructor is needed
  // because a string made from a literal would end at its first zero.
  EXPECT_EQ(marks, std::string(1024, '\0'));
  EXPECT_NE(ReadFile(home.path() / "QORVA.Lst"), "stale\n");  // the list starts afresh every run
}

// Each case: configuration, arguments, exit code, the line the console must show.
struct FailureCase {
  const char* what;
  std::string config;
  std::vector<std::string> args;
  int exitCode;
  std::string line;
};

TEST_F(DriverTest, BadInputEndsWithAClearMessage) {
  std::filesystem::create_directory(home.path() / "dir.log");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a driver
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((home.str() + "pipe.log").c_str(), 0644), 0);
  const std::vector<FailureCase> cases = {
      {"log is a directory", "log " + Path("dir.log") + "\n", {}, 3,
       "[?] Can't read log " + Path("dir.log") + ": Is a directory\n"},
      {"log is a named pipe (no waiting for a writer)", "log " + Path("pipe.log") + "\n", {}, 3,
       "[?] Can't read log " + Path("pipe.log") + ": not a plain file\n"},
      {"output directory missing: the section is skipped", "log " + Path("x.log") + "\noutput " + Path("nowhere") + "\n",
       {}, 3, "[?] Output directory missing, section skipped: " + Path("nowhere") + "/ (section *)\n"},
      {"configuration missing", "", {"-c" + Path("None.Ctl")}, 1,
       "[?] Fatal error: Can't open configuration file " + Path("None.Ctl") + ": No such file or directory\n"},
      {"help", "", {"-?"}, 1, "\nUsage: qorva [-c<file>] [options]\n"},
      {"doubled option", "", {"-x", "-X"}, 1, "[?] Fatal error: Option given twice -X\n"},
      {"doubled configuration", "", {"-c" + Path("QORVA.ctl"), "-c" + Path("QORVA.ctl")}, 1,
       "[?] Fatal error: Option given twice -C\n"},
      {"unknown option", "", {"-k"}, 1, "[?] Fatal error: Unknown option -K\n"},
  };
  for (const FailureCase& c : cases) {
    TestContext run;
    run.platform.home = home.str();
    // Replaces the configuration for each case. Where the text is empty the file still exists, so
    // the outcome depends on the arguments alone.
    Config(c.config);
    run.ctx.run.args = c.args;
    EXPECT_EQ(RunQorva(run.ctx), c.exitCode) << c.what;
    const std::string out = run.Output();
    EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
    // Off a terminal a fatal error is followed by where the options are
    // told, not by the whole help text.
    if (c.line.rfind("[?] Fatal error: ", 0) == 0) {
      EXPECT_NE(out.find(c.line + "For the options, run qorva --help\n"), std::string::npos) << c.what;
      EXPECT_EQ(out.find("Usage:"), std::string::npos) << c.what;
    }
  }
  // The case with the missing output directory names this log, which does not exist either, yet
  // the message it must show is about the directory.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "x.log"));  // nothing created before the check
}

TEST_F(DriverTest, SubLetterWarningsGoToConsoleAndSelfLog) {
  WriteFile(home.path() / "binkd.log", "");
  Config("log " + Path("binkd.log") + "\nselflog " + Path("self.log") + " tiny\n");
  // Each argument mixes a known letter with an unknown one. The unknown letters are reported in
  // the order of the arguments, and the run goes on to exit code 0.
  ASSERT_EQ(Run({"-dkq", "-zt!"}), 0);
  const std::string out = tc.Output();
  EXPECT_NE(out.find("[?] Unknown sub-option of -D: Q\n[?] Unknown sub-option of -Z: !\n"), std::string::npos)
      << out;
  // The k of -dkq took effect although the q behind it was refused.
  EXPECT_EQ(tc.ctx.run.kilo, 1000);
  const std::string log = ReadFile(Path("self.log"));
  EXPECT_NE(log.find(" Unknown sub-option of -D: Q\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Unknown sub-option of -Z: !\n"), std::string::npos) << log;
}

TEST_F(DriverTest, LanguageFileProblemsEndWithExitCodeTwo) {
  std::filesystem::remove(home.path() / "QORVA.lng");
  Config("");
  EXPECT_EQ(Run(), 2);
  // An exact match: the banner's first line stands alone, because the line that names the language
  // is not reached.
  EXPECT_EQ(tc.Output(), "\nQORVA 0.34/Alpha-11/LNX  statistics for FidoNet mailer logs\nCan't accept language file\n");
}

TEST_F(DriverTest, MissingHelpFileIsNamed) {
  std::filesystem::remove(home.path() / "QORVA.hlp");
  Config("");
  EXPECT_EQ(Run({"-h"}), 1);
  // With the help file gone a short built-in usage line takes its place, and the exit code is the
  // same as for help that was shown.
  EXPECT_EQ(tc.Output(), kBannerLines + "Usage: qorva [options]\n[?] Help file not found: " + Path("QORVA.hlp") + "\n");
}

// The arguments are the start and the end in hundredths of a second: 1150 - 1000 = 150 gives one
// whole second.
TEST(ElapsedTextTest, WholeSecondsWithHoursModulo24) {
  EXPECT_EQ(ElapsedText(1000, 1000), "00:00:00");
  EXPECT_EQ(ElapsedText(1000, 1150), "00:00:01");  // one and a half seconds
  EXPECT_EQ(ElapsedText(0, 9006099), "01:01:01");   // 25 hours
  // 0xFFFFFF00 is 256 below the point where a 32-bit counter returns to 0. The unsigned difference
  // is 256 + 99 = 355 hundredths, so 3 whole seconds; a signed or wider subtraction would give a
  // wrong time.
  EXPECT_EQ(ElapsedText(0xFFFFFF00u, 99), "00:00:03");  // the counter wrapped
}

}  // namespace
}  // namespace qorva

namespace qorva {
namespace {

// A period without a session leaves no list of sessions: no file, nothing
// posted, no packet and no flag, while a period with one posts it. Before
// the body of the first report of the run nothing has set Date: the
// template sees the bare word.
TEST_F(DriverTest, AnEmptyListIsNotPostedAndDateStartsAsTheBareWord) {
  const std::string session =
      "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
      "+ 16 Dec 10:00:00 [300] addr: 2:5020/1@fidonet\n"
      "+ 16 Dec 10:00:05 [300] done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))\n";
  // The empty case has to come first. Both runs share the home directory and binkd.stt is not
  // removed between them, so a report from the other case would make the check for its absence
  // fail.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "no session" : "one session");
    // A new directory for each case, so the packets counted below come from this run alone.
    TempDir inbound;
    WriteFile(home.path() / "binkd.log", empty ? std::string() : session);
    WriteFile(home.path() / "StT.Tpl", "%print\nBefore @Date\n%body\n@Address\n%end\n");
    Config("log " + Path("binkd.log") + "\noutput " + Path("") + "\nstatistics total\npostfiles 12 total\n"
           "area QORVA.STAT\nfrompkt 2:5020/9999\nareapath " + inbound.str() + "\nflag " + Path("toss.flg") +
           "\nperiod 16/12\n");
    // The flag may be left from the case before; without this its presence would prove nothing.
    std::filesystem::remove(Path("toss.flg"));
    TestContext run;
    run.platform.home = home.str();
    run.platform.now = LocalDateTime{2026, 12, 16, 3, 20, 0, 0, 0};
    ASSERT_EQ(RunQorva(run.ctx), 0) << run.Output();
    int packets = 0;
    // is_regular_file() gives a bool, which adds 1 for a file and 0 for anything else.
    for (const auto& entry : std::filesystem::directory_iterator(inbound.path())) packets += entry.is_regular_file();
    EXPECT_EQ(packets, empty ? 0 : 1);
    EXPECT_EQ(std::filesystem::exists(Path("toss.flg")), !empty);
    EXPECT_EQ(std::filesystem::exists(Path("binkd.stt")), !empty);
    if (!empty) {
      // The line from the %print part stands at the very start of the report, ahead of any
      // session, with the name "Date" left where a date would go.
      EXPECT_EQ(ReadFile(Path("binkd.stt")).rfind("Before Date\n", 0), 0u) << ReadFile(Path("binkd.stt"));
    }
  }
}

}  // namespace
}  // namespace qorva
