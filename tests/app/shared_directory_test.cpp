// Whole runs over the demo station in directories other users share: a
// run stopped or killed at any point (any look at the clock, any rename,
// removal, link or flush to disk) loses no download count, counts none
// twice and posts no message twice, a planted entry at one section's log ends only that section,
// hard links at the fixed names are refused, and the global section never
// works in the directory the run was started from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "app/driver.h"
#include "core/download_list.h"
#include "platform/stop_signals.h"
#include "app/demo_station.h"
#include "support/test_support.h"

// The calls that make a run's changes lasting (renames, removals, links,
// flushes to disk), counted and, at the n-th one, a SIGKILL just before
// it: a stop between any two of them. Defined here, they stand in for the
// C library's, also for SQLite's calls; unarmed they only pass the call on.
namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gFileCalls{0};
std::atomic<int> gKillAtCall{0};

void FileCall() {
  if (!gCounting.load()) return;
  if (++gFileCalls == gKillAtCall.load()) ::kill(::getpid(), SIGKILL);
}

template <typename F>
F Real(const char* name) {
  static_assert(sizeof(F) == sizeof(void*));
  void* f = ::dlsym(RTLD_NEXT, name);
  F real;
  std::memcpy(&real, &f, sizeof real);
  return real;
}

}  // namespace

extern "C" {
int rename(const char* from, const char* to) {
  FileCall();
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  FileCall();
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  FileCall();
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}
int unlink(const char* path) {
  FileCall();
  static const auto real = Real<int (*)(const char*)>("unlink");
  return real(path);
}
int unlinkat(int dir, const char* path, int flags) {
  FileCall();
  static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  return real(dir, path, flags);
}
int link(const char* existing, const char* name) {
  FileCall();
  static const auto real = Real<int (*)(const char*, const char*)>("link");
  return real(existing, name);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  FileCall();
  static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  return real(fromDir, from, toDir, to, flags);
}
int fsync(int fd) {
  FileCall();
  static const auto real = Real<int (*)(int)>("fsync");
  return real(fd);
}
int fdatasync(int fd) {
  FileCall();
  static const auto real = Real<int (*)(int)>("fdatasync");
  return real(fd);
}
}

namespace qorva::test {
namespace {

namespace fs = std::filesystem;



// A platform that does something at the n-th look at the clock; the run
// looks at it at every self-log line and every step, so counting the looks
// walks through all phases of a run.
class CountingPlatform : public FakePlatform {
 public:
  int calls = 0;
  int at = 0;
  int signal = 0;
  LocalDateTime Now() override {
    if (++calls == at) std::raise(signal);
    return FakePlatform::Now();
  }
};


// A run in this process; returns the exit code, `calls` the looks at the
// clock it made.
int RunAt(const DemoStation& station, int at, int signal, int* calls = nullptr, std::string* output = nullptr) {
  ResetStopSignal();
  CountingPlatform platform;
  platform.now = kToday;
  platform.home = station.home.str();
  platform.at = at;
  platform.signal = signal;
  const int exitCode = RunStation(platform, output);
  ResetStopSignal();
  if (calls != nullptr) *calls = platform.calls;
  return exitCode;
}

// The same run in a child process that is killed (SIGKILL) at the n-th
// look at the clock: nothing of the run's own clean-up happens.
void KillAt(const DemoStation& station, int at) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunAt(station, at, SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}


struct Clean {
  std::map<std::string, std::string> counts;
  std::map<std::string, std::string> reports;
  int calls = 0;
  int messages = 0;  // in the echo area, -1 without crashmail
};


const Clean& CleanRun() {
  static const Clean clean = [] {
    DemoStation station;
    Clean c;
    std::string out;
    EXPECT_EQ(RunAt(station, 0, 0, &c.calls, &out), 0) << out;
    c.counts = station.Counts();
    c.reports = station.Reports();
    c.messages = HaveTosser() ? TossAndCount(station) : -1;
    return c;
  }();
  return clean;
}

// SIGTERM or SIGKILL at every point of a run, the reports and everything
// after them included, then a normal run: the counters, the marks and the
// reports are those of one clean run, the download list is gone, and the
// echo area holds each message of the clean run once.
TEST(SharedDirectories, AStopOrAKillAtAnyPointLosesNoCountAndCountsNoneTwice) {
  const Clean& clean = CleanRun();
  ASSERT_GT(clean.calls, 10);
  // The counters of the clean run went up: NL_LIST.RAR was sent 11 times.
  ASSERT_EQ(clean.counts.begin()->second.find("[03]"), std::string::npos) << clean.counts.begin()->second;
  // Every third look for each signal, the two interleaved: each phase is
  // met by both, and the test stays short.
  for (int signal : {SIGTERM, SIGKILL}) {
    for (int at = signal == SIGTERM ? 1 : 2; at <= clean.calls; at += 3) {
      SCOPED_TRACE(std::string(signal == SIGTERM ? "SIGTERM" : "SIGKILL") + " at clock look " + std::to_string(at));
      DemoStation station;
      if (signal == SIGKILL) {
        KillAt(station, at);
      } else {
        std::string out;
        // A signal after the last step has nothing left to stop.
        if (RunAt(station, at, SIGTERM, nullptr, &out) != 0) {
          EXPECT_NE(out.find("[?] Run stopped by SIGTERM"), std::string::npos) << out;
        }
      }
      std::string out;
      ASSERT_EQ(RunAt(station, 0, 0, nullptr, &out), 0) << out;
      EXPECT_EQ(Differences(station.Counts(), clean.counts), "");
      EXPECT_EQ(Differences(station.Reports(), clean.reports), "");
      EXPECT_FALSE(fs::exists(station.home.path() / "QORVA.Lst"));
      EXPECT_FALSE(fs::exists(station.home.path() / "QORVA.Lsd"));
      if (clean.messages >= 0) {
        EXPECT_EQ(TossAndCount(station), clean.messages);
      }
      if (HasFailure()) return;
    }
  }
}

// The station with an archive, killed (SIGKILL) just before each rename,
// removal, link and flush to disk of its run, then run normally: the
// counters, the marks, the cut file and the reports are those of one clean
// run, and the echo area holds the clean run's messages, none twice.
TEST(SharedDirectories, AKillAtAnyFileStepOfAStationRunWithAnArchiveLosesNothingAndPostsNothingTwice) {
  if (!HaveTosser()) GTEST_SKIP() << "crashmail is not installed";
  Clean clean;
  int messages = 0;
  {
    DemoStation station;
    station.AddArchives();
    gFileCalls = 0;
    gKillAtCall = 0;
    gCounting = true;
    std::string out;
    const int exitCode = RunAt(station, 0, 0, nullptr, &out);
    gCounting = false;
    ASSERT_EQ(exitCode, 0) << out;
    clean.calls = gFileCalls;
    clean.counts = station.Counts();
    clean.reports = station.Reports();
    messages = TossAndCount(station);
    ASSERT_GT(messages, 0);
  }
  ASSERT_GT(clean.calls, 20);
  RecordProperty("fileCalls", clean.calls);
  // Every call; the sanitizer build, some ten times slower, every fifth
  // (the plain build's run covers the others).
#ifdef QORVA_SANITIZED
  constexpr int kStep = 5;
#else
  constexpr int kStep = 1;
#endif
  for (int at = 1; at <= clean.calls; at += kStep) {
    SCOPED_TRACE("SIGKILL at file call " + std::to_string(at) + " of " + std::to_string(clean.calls));
    DemoStation station;
    station.AddArchives();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      gFileCalls = 0;
      gKillAtCall = at;
      gCounting = true;
      RunAt(station, 0, 0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string out;
    ASSERT_EQ(RunAt(station, 0, 0, nullptr, &out), 0) << out;
    EXPECT_EQ(Differences(station.Counts(), clean.counts), "");
    EXPECT_EQ(Differences(station.Reports(), clean.reports), "");
    EXPECT_EQ(TossAndCount(station), messages);
    // The killed run's temporary files are gone too.
    for (const auto& e : fs::recursive_directory_iterator(station.home.path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".qorva-")) << e.path();
    if (HasFailure()) return;
  }
}

// A directory, a named pipe, a device or a loop of links at one section's
// log ends that section with a warning naming it; the others run, and the
// exit code tells that a section was skipped.
TEST(SharedDirectories, APlantedEntryAtOneSectionsLogStopsOnlyThatSection) {
  const Clean& clean = CleanRun();
  struct Case {
    const char* what;
    void (*plant)(const std::string& path);
  } cases[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }},
      {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
      {"link loop", [](const std::string& p) { fs::create_symlink(p, p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoStation station;
    const std::string log = station.Dir("logs/binkd.log");
    fs::remove(log);
    c.plant(log);
    std::string out;
    EXPECT_EQ(RunAt(station, 0, 0, nullptr, &out), 3) << out;
    EXPECT_NE(out.find("[?] Can't read log " + log + ": "), std::string::npos) << out;
    EXPECT_NE(ReadFile(station.Dir("self.log")).find("Can't read log " + log + ": "), std::string::npos);
    // The other two sections wrote the reports of a clean run, and the
    // counters went up as in a clean run.
    auto reports = clean.reports;
    std::erase_if(reports, [&](const auto& r) { return r.first.starts_with("reports/binkd/"); });
    EXPECT_EQ(Differences(station.Reports(), reports), "");
    EXPECT_EQ(Differences(station.Counts(), clean.counts), "");
  }
}

// A loop of links at a work file name is removed, never followed; the run
// is a clean run.
TEST(SharedDirectories, ALinkLoopAtAWorkFileNameIsReplaced) {
  const Clean& clean = CleanRun();
  DemoStation station;
  const std::string work = station.Dir("reports/binkd/binkd.st$");
  fs::create_symlink(work, work);
  std::string out;
  EXPECT_EQ(RunAt(station, 0, 0, nullptr, &out), 0) << out;
  EXPECT_EQ(Differences(station.Reports(), clean.reports), "");
  EXPECT_EQ(Differences(station.Counts(), clean.counts), "");
}

// A hard link planted at a name the run writes by its fixed name: the
// linked file stays as it was, and where the name cannot be used the run
// says so (the download marks end the run, as any failure to keep them).
TEST(SharedDirectories, HardLinksAtFixedNamesNeverReachTheLinkedFile) {
  struct Case {
    const char* what;
    const char* name;  // in the home directory
    int exitCode;
    const char* message;
  } cases[] = {
      {"self-log", "self.log", 0, "self.log"},
      {"download marks", "QORVA.Dlc", 5, "QORVA.Dlc"},
      {"download list", "QORVA.Lst", 0, ""},  // removed at the start, never opened
      {"flag", "outbound/qorva.flg", 0, "Unable to create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoStation station;
    TempDir elsewhere;
    const fs::path victim = elsewhere.path() / "victim";
    WriteFile(victim, "precious\n");
    fs::create_hard_link(victim, station.home.path() / c.name);
    std::string out;
    EXPECT_EQ(RunAt(station, 0, 0, nullptr, &out), c.exitCode) << out;
    EXPECT_EQ(ReadFile(victim), "precious\n");
    const std::string told = out + (fs::is_regular_file(station.Dir("self.log")) ? ReadFile(station.Dir("self.log")) : "");
    EXPECT_NE(told.find(c.message), std::string::npos) << told;
  }
}

// A link put at the download list while the run goes on is not followed,
// and the run says loudly that the counters are off.
TEST(SharedDirectories, ADownloadListThatCannotBeUsedIsToldLoudly) {
  TempDir home;
  TestContext tc;
  tc.ctx.run.homeDirectory = home.str();
  tc.ctx.run.downloadListPath = home.str() + "QORVA.Lst";
  WriteFile(home.path() / "victim", "precious\n");
  fs::create_symlink(home.path() / "victim", home.path() / "QORVA.Lst");
  EXPECT_FALSE(OpenDownloadList(tc.ctx));
  EXPECT_NE(tc.Output().find("[?] Can't use the download list " + home.str() +
                             "QORVA.Lst (#5): download counters are off in this section\n"),
            std::string::npos)
      << tc.Output();
  EXPECT_EQ(ReadFile(home.path() / "victim"), "precious\n");
}

// Without `output` the global section works in the home directory, never
// in the directory the run was started from: from "/" as a user who cannot
// write there, the run ends normally and raises its counters.
TEST(SharedDirectories, TheGlobalSectionWithoutOutputWorksInTheHomeDirectory) {
  DemoStation station;
  std::string as;
  if (::geteuid() == 0) {
    // The run must not be able to write in "/": it runs as nobody, over
    // files it owns.
    RunShell("chown -R nobody '" + station.home.str() + "'");
    as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  const ShellResult r = RunShell("cd / && " + as + "'" + station.home.str() + "qorva' </dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("Can't write in the work directory"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(station.Dir("files/nodelist/Files.Bbs")).find("[03]"), std::string::npos);
}

}  // namespace
}  // namespace qorva::test
