// A run in directories that other programs and users share: links planted
// under the names QORVA writes, a second run at the same time, the files
// of a run that died, stop signals, and inputs that are no plain files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>

#include "app/driver.h"
#include "core/crc32.h"
#include "app/run_locks.h"
#include "core/text.h"
#include "platform/directory_lock.h"
#include "platform/stop_signals.h"
#include "support/test_support.h"

namespace qorva::test {
namespace {

namespace fs = std::filesystem;

const fs::path kStationLog = fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs" / "binkd.log";

// The node file an earlier version kept for an address that has file
// records in the station log.
std::string NodeFileOf(const char* address) { return HexText(Crc32(kCrcStart, address), 8) + ".ST$"; }

// A home directory, and a work directory holding the BinkD log of the demo
// station: the reports and work files go there.
class Station {
 public:
  explicit Station(bool withProgram = false, const std::string& extra = "") {
    InstallHomeFiles(home.path(), withProgram);
    fs::create_directory(work());
    fs::copy_file(kStationLog, work() / "binkd.log");
    WriteFile(home.path() / "QORVA.ctl", "log " + work().string() + "/binkd.log\n"
                                         "statistics total,summary,filelist,cps,sysop,mailer\n"
                                         "selflog " + home.str() + "self.log normal\n"
                                         "dirlist " + home.str() + "dirs.lst\n" + extra);
  }

  fs::path work() const { return home.path() / "work"; }

  int Run(TestContext& tc, std::vector<std::string> args = {}) {
    tc.platform.home = home.str();
    tc.ctx.run.args = std::move(args);
    return RunQorva(tc.ctx);
  }

  // Every file of the work directory but the log, with its bytes.
  std::map<std::string, std::string> Reports() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(work())) {
      const std::string name = e.path().filename().string();
      if (name != "binkd.log") files[name] = e.is_symlink() ? "(link)" : ReadFile(e.path());
    }
    return files;
  }

  TempDir home;
};

// What a normal run over the station log writes.
const std::map<std::string, std::string>& CleanReports() {
  static const std::map<std::string, std::string> reports = [] {
    Station clean;
    TestContext tc;
    EXPECT_EQ(clean.Run(tc), 0) << tc.Output();
    return clean.Reports();
  }();
  return reports;
}

// A link planted under any name QORVA writes never leads it to the link's
// target; where a fixed name cannot be used the run says so.
TEST(RunSafety, PlantedLinksNeverReachTheirTarget) {
  struct Case {
    const char* what;
    bool inHome;  // else in the work directory
    std::string name;
    int exitCode;
  } cases[] = {
      {"work-directory test file", false, "qorva.t$t", 0},
      {"total report", false, "binkd.stt", 0},
      {"old temporary report name", false, "binkd.stt.tmp", 0},
      {"sessions work file", false, "binkd.st-", 0},
      {"summaries work file", false, "binkd.st%", 0},
      {"file-node list", false, "binkd.st$", 0},
      {"file record spill file", false, "binkd.st&", 0},
      {"compiled configuration", true, "QORVA.bin", 0},
      {"download list", true, "QORVA.Lst", 0},
      {"download marks", true, "QORVA.Dlc", 5},
      {"self-log", true, "self.log", 0},
  };
  ASSERT_FALSE(CleanReports().empty());
  for (const Case& c : cases) {
    Station station;
    TempDir elsewhere;
    const fs::path victim = elsewhere.path() / "victim";
    WriteFile(victim, "precious\n");
    const fs::path link = (c.inHome ? station.home.path() : station.work()) / c.name;
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0) << c.what;
    TestContext tc;
    EXPECT_EQ(station.Run(tc), c.exitCode) << c.what << "\n" << tc.Output();
    EXPECT_EQ(ReadFile(victim), "precious\n") << c.what;
    if (c.exitCode != 0) continue;
    auto reports = station.Reports();
    // A link the run had no reason to touch stays.
    if (auto left = reports.find(c.name); left != reports.end() && left->second == "(link)") reports.erase(left);
    EXPECT_TRUE(reports == CleanReports()) << c.what;
  }
}

// A second run over a work directory (or a home directory) in use waits,
// then stops with a clear message, leaving the first run's files alone.
TEST(RunSafety, ARunFindingItsDirectoryInUseStopsClearly) {
  for (bool home : {false, true}) {
    Station station;
    const std::string directory = home ? station.home.str() : station.work().string() + "/";
    DirectoryLock other;
    ASSERT_EQ(other.TryLock(directory), 0);
    TestContext tc;
    EXPECT_EQ(station.Run(tc), 1);
    const std::string out = tc.Output();
    EXPECT_NE(out.find("[*] Another run is using " + directory + ", waiting up to 60 seconds\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("[?] Another run is still using " + directory + "; this run stops\n"),
              std::string::npos) << out;
    EXPECT_TRUE(station.Reports().empty()) << out;

    // Once the other run is done the directory is free again.
    other.Unlock();
    TestContext after;
    EXPECT_EQ(station.Run(after), 0) << after.Output();
    EXPECT_EQ(station.Reports(), CleanReports());
  }
}

// What a run that died leaves behind (work files, a spill file and the
// node files of earlier versions, with records of another scan) never
// reaches the next run's reports.
TEST(RunSafety, LeftoversOfARunThatDiedAreRemovedAtSectionStart) {
  Station station;
  const std::string junk(30 * 7, 'x');
  for (const std::string& name : {NodeFileOf("2:5020/118"), NodeFileOf("2:5020/1"), std::string("0000ABCD.st$"),
                                  std::string("binkd.st-"), std::string("binkd.st$"), std::string("binkd.st&")}) {
    WriteFile(station.work() / name, junk);
  }
  // Names that only look like node files are somebody else's.
  WriteFile(station.work() / "NOTES.ST$", "mine");
  WriteFile(station.work() / "0000ABCG.ST$", "mine too");
  TestContext tc;
  ASSERT_EQ(station.Run(tc), 0) << tc.Output();
  auto reports = station.Reports();
  EXPECT_EQ(reports["NOTES.ST$"], "mine");
  EXPECT_EQ(reports["0000ABCG.ST$"], "mine too");
  reports.erase("NOTES.ST$");
  reports.erase("0000ABCG.ST$");
  EXPECT_EQ(reports, CleanReports());
}

// A platform that sends the process SIGTERM as soon as the scan has
// written the sessions work file: the run is then in the middle of its
// reports.
class SignallingPlatform : public FakePlatform {
 public:
  fs::path watched;
  bool sent = false;
  LocalDateTime Now() override {
    if (!sent && fs::exists(watched)) {
      sent = true;
      std::raise(SIGTERM);
    }
    return FakePlatform::Now();
  }
};

TEST(RunSafety, AStopSignalEndsTheRunCleanly) {
  Station station;
  WriteFile(station.work() / "binkd.stt", "previous report\n");
  ResetStopSignal();
  SignallingPlatform platform;
  platform.now = LocalDateTime{2026, 12, 16, 3, 12, 0, 0, 0};
  platform.home = station.home.str();
  platform.watched = station.work() / "binkd.st-";
  RunContext ctx(platform);
  std::FILE* console = std::tmpfile();
  ctx.console.SetStream(console);
  const int exitCode = RunQorva(ctx);
  ctx.console.SetStream(nullptr);
  std::fclose(console);
  const int signal = StopSignal();
  ResetStopSignal();

  EXPECT_TRUE(platform.sent);
  EXPECT_EQ(signal, SIGTERM);
  EXPECT_EQ(exitCode, 128 + SIGTERM);
  // No work file and no half report: only the previous report is there.
  EXPECT_EQ(station.Reports(), (std::map<std::string, std::string>{{"binkd.stt", "previous report\n"}}));
  EXPECT_NE(ReadFile(station.home.path() / "self.log").find(" Run stopped by SIGTERM\n"), std::string::npos);
}

// The same as a sysop meets it, with the program itself.
class ProgramRun : public Station {
 public:
  explicit ProgramRun(const std::string& extra = "") : Station(true, extra) {}
  ShellResult Run(const std::string& args = "", const std::string& before = "") {
    return RunShell("cd '" + home.str() + "' && " + before + " timeout 120 ./qorva " + args + " </dev/null");
  }
};

// A file-size limit stops the run with a write error (SIGXFSZ is ignored);
// the next run's reports are those of a clean run.
TEST(RunSafety, ARunStoppedByTheFileSizeLimitLeavesNothingThatSpoilsTheNext) {
  ProgramRun station;
  ShellResult cut = station.Run("", "ulimit -f 1 &&");
  EXPECT_NE(cut.exitCode, 0) << cut.output;
  EXPECT_NE(cut.exitCode, 124) << cut.output;  // timed out
  EXPECT_NE(cut.exitCode, 128 + SIGXFSZ) << cut.output;
  EXPECT_NE(cut.output.find("[?] "), std::string::npos) << cut.output;
  ShellResult again = station.Run();
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(station.Reports(), CleanReports());
}

// Two runs over one work directory from two home directories, the second
// started while the first is busy: one waits for the other, and the
// reports are those of a single run.
TEST(RunSafety, TwoRunsOverOneWorkDirectoryNeverMixTheirFiles) {
  ProgramRun first;
  std::string log;
  const std::string one = ReadFile(kStationLog);
  for (int i = 0; i < 200; ++i) log += one;  // long enough for the runs to meet
  WriteFile(first.work() / "binkd.log", log);
  TempDir secondHome;
  InstallHomeFiles(secondHome.path(), true);
  fs::copy_file(first.home.path() / "QORVA.ctl", secondHome.path() / "QORVA.ctl");

  const std::string runs = "(cd '" + first.home.str() + "' && timeout 120 ./qorva >out 2>&1; echo $? >rc) & "
                           "(sleep 0.2; cd '" + secondHome.str() + "' && timeout 120 ./qorva >out 2>&1; echo $? >rc) & wait";
  RunShell(runs);
  EXPECT_EQ(ReadFile(first.home.path() / "rc"), "0\n") << ReadFile(first.home.path() / "out");
  EXPECT_EQ(ReadFile(secondHome.path() / "rc"), "0\n") << ReadFile(secondHome.path() / "out");
  const auto together = first.Reports();

  ShellResult alone = first.Run();
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  EXPECT_EQ(together, first.Reports());
}

// SIGTERM while the run waits for a directory in use: it ends at once with
// 128 + 15 and says why in its self-log.
TEST(RunSafety, ASignalWhileWaitingEndsTheRun) {
  ProgramRun station;
  DirectoryLock other;
  ASSERT_EQ(other.TryLock(station.work().string()), 0);
  ShellResult r = RunShell("cd '" + station.home.str() +
                                       "' && { ./qorva </dev/null >out 2>&1 & pid=$!; sleep 1; kill -TERM $pid; wait $pid; }");
  const std::string out = ReadFile(station.home.path() / "out");
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << out;
  EXPECT_NE(out.find("[?] Run stopped by SIGTERM\n"), std::string::npos) << out;
  EXPECT_NE(ReadFile(station.home.path() / "self.log").find(" Run stopped by SIGTERM\n"), std::string::npos);
}

// A named pipe (or a device) in place of any input is refused at once,
// never waited on.
TEST(RunSafety, InputsThatAreNoPlainFilesAreRefusedWithoutWaiting) {
  struct Case {
    const char* what;
    std::string fifo;   // made a named pipe, relative to the home directory
    std::string extra;  // configuration lines
    std::string args;
    int exitCode;
    std::string line;
  } cases[] = {
      {"language file", "QORVA.lng", "", "", 2, "Can't accept language file\n"},
      {"configuration", "QORVA.ctl", "", "", 1, "[?] Fatal error: Can't open configuration file"},
      {"configuration as a device", "", "", "-c /dev/zero", 1, "[?] Fatal error: Can't open configuration file"},
      {"template", "StT.Tpl", "", "", 2, "[?] Can't read "},
      {"aliases", "aliases.txt", "aliases aliases.txt\n", "", 0, ""},
      {"help file", "QORVA.hlp", "", "-y", 1, "[?] Fatal error: Unknown option -Y\n"},
      {"T-Mail language file", "tmail.lng", "language tmail.lng\n", "", 1, "[?] Fatal error: Can't read tmail.lng: not a plain file\n"},
      {"self-log", "self.log", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    ProgramRun station(c.extra);
    if (!c.fifo.empty()) {
      const fs::path fifo = station.home.path() / c.fifo;
      fs::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << c.what;
    }
    ShellResult r = station.Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.what << "\n" << r.output;
  }
}

}  // namespace
}  // namespace qorva::test
