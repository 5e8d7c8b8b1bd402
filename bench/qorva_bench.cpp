// The benchmark: writes large T-Mail and BinkD logs (and GPM-family logs on
// request) into a folder where they are kept for the next run, then measures
// these commands on each log in one interleaved series (every round runs each
// command once, so a busy moment of the machine hits all of them alike):
//
//   summary  QORVA making the summary report only
//   total    QORVA making the total report only
//   all      QORVA making every report (`filelist *.*`) and the page
//   mawk     the per-node summary a sysop writes in awk, run by mawk
//            (peer-binkd-summary.awk, peer-tmail-summary.awk from the peer
//            folder; peer-gpm-summary.awk from bench/)
//   limit    the scan-limit program: a hand-written single-file BinkD
//            scanner printing the same per-node figures (BinkD logs only)
//   wc       wc -l
//
// and prints the median seconds and MB/s, the peak resident memory, the
// system calls per MB (one extra run of each command under strace -c -f)
// and, for each QORVA command, its speed over mawk's and over the scan
// limit's: the median of the ratios of the same round's runs (mawk's
// seconds over QORVA's), so that both runs of a pair saw the same machine.
// The bench installs nothing: mawk, wc and strace come from the system
// (apt-get install mawk strace); a missing one leaves its columns empty.
//
//   qorva_bench [--sizes=100,1024] [--kinds=binkd,tmail,gpm] [--rounds=3]
//               [--nodes=3000] [--logs=DIR] [--dir=/tmp] [--data=DIR]
//               [--peer=DIR] [--limit=PROGRAM]
//               [--syscalls=all|smallest|none] [--prepare] [--keep] [--verbose]
//
// --sizes     log sizes in MB
// --kinds     log kinds: tmail, binkd, gpm
// --rounds    rounds of the series; the median of each command is shown
// --nodes     number of different remote addresses in a generated log
// --logs      folder of the generated logs, reused when present
// --dir       where the temporary home and report folders go
// --data      directory holding QORVA.lng, QORVA.hlp and the St*.Tpl templates
// --peer      folder of peer-binkd-summary.awk and peer-tmail-summary.awk
// --limit     the scan-limit program (built beside the bench when its source
//             is in the peer folder)
// --syscalls  which logs get the counting run (default: all)
// --prepare   only write the logs that are missing
// --keep      leave the temporary directory with the reports
// --verbose   show QORVA's console output on standard error
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "app/run_context.h"
#include "bench/log_generator.h"

namespace qorva::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int64_t> sizesMb{100, 1024};
  std::vector<LogKind> kinds{LogKind::kBinkd, LogKind::kTmail, LogKind::kGpm};
  int rounds = 3;
  int nodes = 3000;
  std::string logs = "bench/logs";
  std::string dir = "/tmp";
  std::string data = QORVA_BINARY_DIR;
  std::string peer = QORVA_PEER_DIR;
  std::string limit = QORVA_SCAN_LIMIT;
  std::string syscalls = "all";
  bool prepare = false;
  bool keep = false;
  bool verbose = false;
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The real system, with the home directory moved to the benchmark's own.
class BenchPlatform : public Platform {
 public:
  BenchPlatform(std::unique_ptr<Platform> real, std::string home)
      : real_(std::move(real)), home_(std::move(home)) {}
  LocalDateTime Now() override { return real_->Now(); }
  void Sleep(int hundredths) override { real_->Sleep(hundredths); }
  int64_t AvailableMemory() override { return real_->AvailableMemory(); }
  OsVersionInfo OsVersion() override { return real_->OsVersion(); }
  std::string OsNameText() override { return real_->OsNameText(); }
  int64_t UptimeSeconds() override { return real_->UptimeSeconds(); }
  DriveInfo QueryDrive(char letter) override { return real_->QueryDrive(letter); }
  std::string HomeDirectory() override { return home_; }
  bool StdoutIsTerminal() override { return false; }

 private:
  std::unique_ptr<Platform> real_;
  std::string home_;
};

// What a QORVA child run reports back to the parent through a pipe.
struct ChildResult {
  int exitCode = -1;
  long long processed = -1;  // events the scan reported
};

// Watches the console output for the line the driver writes right after
// the scan ("[*] Processed: N, speed: ...").
struct ConsoleWatch {
  std::string tail;
  ChildResult* result = nullptr;
  bool echo = false;
};

ssize_t WatchWrite(void* cookie, const char* bytes, size_t size) {
  auto* watch = static_cast<ConsoleWatch*>(cookie);
  if (watch->echo) std::fwrite(bytes, 1, size, stderr);
  if (watch->result->processed >= 0) return static_cast<ssize_t>(size);
  watch->tail.append(bytes, size);
  constexpr std::string_view kMark = "[*] Processed: ";
  std::size_t at = watch->tail.find(kMark);
  if (at != std::string::npos && watch->tail.find(',', at) != std::string::npos) {
    watch->result->processed = std::atoll(watch->tail.c_str() + at + kMark.size());
  } else if (watch->tail.size() > 4096) {
    watch->tail.erase(0, watch->tail.size() - 64);
  }
  return static_cast<ssize_t>(size);
}

// The result pipe of a QORVA child run is this descriptor.
constexpr int kResultDescriptor = 3;

// The child side: "qorva_bench --child HOME CONFIG ECHO" runs QORVA in
// this process.
int ChildMain(char** argv) {
  ChildResult result;
  ConsoleWatch watch;
  watch.result = &result;
  watch.echo = argv[4][0] == '1';
  cookie_io_functions_t functions{};
  functions.write = WatchWrite;
  std::FILE* console = fopencookie(&watch, "w", functions);
  if (console == nullptr) return 3;
  std::setvbuf(console, nullptr, _IONBF, 0);
  BenchPlatform platform(MakePosixPlatform(), argv[2]);
  {
    RunContext ctx(platform);
    ctx.console.SetStream(console);
    ctx.run.args = {std::string("-c") + argv[3]};
    result.exitCode = RunQorva(ctx);
  }
  std::fclose(console);
  bool written = write(kResultDescriptor, &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  return written ? 0 : 3;
}

// One command of the series.
struct Command {
  std::string name;               // "all", "total", "mawk", "wc"
  std::vector<std::string> argv;  // what runs
  bool qorva = false;             // a QORVA child: reports through the result pipe
  std::string output;             // the command's standard output goes here
};

struct RunOutcome {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
  ChildResult child;
};

// Runs a command in a child process, with its standard output in a file,
// and measures its wall time and peak resident set.
RunOutcome Run(const Command& command, const std::vector<std::string>& prefix = {}) {
  RunOutcome outcome;
  int fds[2] = {-1, -1};
  if (command.qorva && pipe(fds) != 0) return outcome;
  std::vector<std::string> all = prefix;
  all.insert(all.end(), command.argv.begin(), command.argv.end());
  std::vector<char*> args;
  for (std::string& a : all) args.push_back(a.data());
  args.push_back(nullptr);
  std::fflush(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    int out = open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out >= 0) dup2(out, 1);
    if (in >= 0) dup2(in, 0);
    if (!command.qorva) {
      // The yardsticks' own remarks stay out of the table.
      const std::string errors = command.output + ".err";
      int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err >= 0) dup2(err, 2);
    }
    if (command.qorva) {
      close(fds[0]);
      if (fds[1] != kResultDescriptor) {
        dup2(fds[1], kResultDescriptor);
        close(fds[1]);
      }
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  bool childOk = true;
  if (command.qorva) {
    close(fds[1]);
    childOk = read(fds[0], &outcome.child, sizeof outcome.child) == static_cast<ssize_t>(sizeof outcome.child);
    close(fds[0]);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return outcome;
  outcome.seconds = Seconds(start);
  outcome.peakKb = usage.ru_maxrss;
  outcome.ok = childOk && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               (!command.qorva || (outcome.child.exitCode == 0 && outcome.child.processed >= 0));
  return outcome;
}

// The number of system calls in an strace -c summary (its "total" line).
long long TotalCalls(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  long long calls = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.size() >= 5 && fields.back() == "total") calls = std::atoll(fields[3].c_str());
  }
  return calls;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The awk per-node summary of a log of a kind: sessions and bytes both ways
// per remote address, read from each kind's end-of-session line.
std::string PeerScript(const Options& options, LogKind kind) {
  switch (kind) {
    case LogKind::kBinkd: return options.peer + "/peer-binkd-summary.awk";
    case LogKind::kTmail: return options.peer + "/peer-tmail-summary.awk";
    case LogKind::kGpm: return QORVA_GPM_PEER;
  }
  return "";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The language file, the help file and the templates beside the "program".
bool InstallHome(const std::string& data, const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* name : {"QORVA.lng", "QORVA.hlp"})
    if (!fs::copy_file(data + "/" + name, home + name, error)) return false;
  for (const auto& entry : fs::directory_iterator(data, error)) {
    std::string name = entry.path().filename().string();
    if (name.size() == 7 && name.compare(0, 2, "St") == 0 && name.compare(3, 4, ".Tpl") == 0)
      fs::copy_file(entry.path(), home + name, error);
  }
  return !error;
}

// The log of a kind and size, generated unless a log of at least that size
// is already in the logs folder. A log is written under a temporary name
// and renamed when complete, so an interrupted run leaves no short log.
bool EnsureLog(const Options& options, LogKind kind, int64_t mb, const LocalDateTime& today, std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(options.logs, error);
  path = options.logs + "/" + LogKindName(kind) + "-" + std::to_string(mb) + "MB-" + std::to_string(options.nodes) +
         "nodes.log";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size >= mb * 1024 * 1024) return true;
  std::fprintf(stderr, "writing %s ...\n", path.c_str());
  const std::string part = path + ".part";
  GeneratedLog log;
  if (!GenerateLog(kind, part, mb * 1024 * 1024, options.nodes, today, log)) return false;
  return rename(part.c_str(), path.c_str()) == 0;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    if (comma > from) items.push_back(text.substr(from, comma - from));
    from = comma + 1;
  }
  return items;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string_view name) -> const char* {
      return arg.compare(0, name.size(), name) == 0 ? arg.c_str() + name.size() : nullptr;
    };
    if (const char* v = value("--sizes=")) {
      options.sizesMb.clear();
      for (const std::string& s : SplitList(v)) {
        int64_t mb = std::atoll(s.c_str());
        if (mb <= 0) return false;
        options.sizesMb.push_back(mb);
      }
    } else if (const char* v = value("--kinds=")) {
      options.kinds.clear();
      for (const std::string& s : SplitList(v)) {
        LogKind kind;
        if (!LogKindFromName(s, kind)) return false;
        options.kinds.push_back(kind);
      }
    } else if (const char* v = value("--rounds=")) {
      options.rounds = std::atoi(v);
      if (options.rounds <= 0) return false;
    } else if (const char* v = value("--nodes=")) {
      options.nodes = std::atoi(v);
      if (options.nodes <= 0) return false;
    } else if (const char* v = value("--logs=")) {
      options.logs = v;
    } else if (const char* v = value("--dir=")) {
      options.dir = v;
    } else if (const char* v = value("--data=")) {
      options.data = v;
    } else if (const char* v = value("--peer=")) {
      options.peer = v;
    } else if (const char* v = value("--limit=")) {
      options.limit = v;
    } else if (const char* v = value("--syscalls=")) {
      options.syscalls = v;
      if (options.syscalls != "all" && options.syscalls != "smallest" && options.syscalls != "none") return false;
    } else if (arg == "--prepare") {
      options.prepare = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      return false;
    }
  }
  return !options.sizesMb.empty() && !options.kinds.empty();
}

double MegaBytes(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of one command on one log.
struct Figures {
  std::string command;
  std::vector<double> seconds;
  long peakKb = 0;
  long long calls = -1;
  long long events = -1;
  bool failed = false;
  bool skipped = false;
};

// The paired speed ratio of a command over a yardstick: in each round the
// yardstick's seconds over the command's, and the median of those.
std::string PairedRatio(const Figures& command, const Figures* yardstick) {
  if (yardstick == nullptr || yardstick->failed || command.failed) return "-";
  std::vector<double> ratios;
  for (std::size_t r = 0; r < command.seconds.size() && r < yardstick->seconds.size(); ++r) {
    if (command.seconds[r] > 0 && yardstick->seconds[r] > 0) ratios.push_back(yardstick->seconds[r] / command.seconds[r]);
  }
  if (ratios.empty()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", Median(ratios));
  return text;
}

int Main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return ChildMain(argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: qorva_bench [--sizes=100,1024] [--kinds=binkd,tmail,gpm] [--rounds=3] [--nodes=3000] "
                 "[--logs=DIR] [--dir=/tmp] [--data=DIR] [--peer=DIR] [--limit=PROGRAM] "
                 "[--syscalls=all|smallest|none] [--prepare] [--keep] [--verbose]\n");
    return 1;
  }
  LocalDateTime today = MakePosixPlatform()->Now();
  if (options.prepare) {
    for (LogKind kind : options.kinds) {
      for (int64_t mb : options.sizesMb) {
        std::string logPath;
        if (!EnsureLog(options, kind, mb, today, logPath)) return 1;
      }
    }
    return 0;
  }
  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return 1;
  const std::string selfPath(self, static_cast<std::size_t>(selfLength));
  const bool haveMawk = OnPath("mawk");
  const bool haveWc = OnPath("wc");
  const bool haveStrace = OnPath("strace") && options.syscalls != "none";
  if (!haveMawk) std::fprintf(stderr, "mawk not found (apt-get install mawk): its rows stay empty\n");
  const bool haveLimit = !options.limit.empty() && access(options.limit.c_str(), X_OK) == 0;
  if (!haveLimit) std::fprintf(stderr, "no scan-limit program (--limit=PROGRAM): its rows stay empty\n");
  if (!OnPath("strace") && options.syscalls != "none")
    std::fprintf(stderr, "strace not found (apt-get install strace): no system call counts\n");

  std::string pattern = options.dir + "/qorva-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const std::string work = pattern + "/";
  std::error_code ignored;
  if (!InstallHome(options.data, work)) {
    std::fprintf(stderr, "cannot copy QORVA.lng, QORVA.hlp and templates from %s\n", options.data.c_str());
    std::filesystem::remove_all(work, ignored);
    return 1;
  }
  const int64_t smallest = *std::min_element(options.sizesMb.begin(), options.sizesMb.end());

  std::printf("QORVA benchmark: %d rounds, median of each command; %s\n\n", options.rounds, work.c_str());
  std::printf("| log | MB | command | events | median s | MB/s | peak MB | syscalls/MB | QORVA÷mawk | QORVA÷limit |\n");
  std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  int failures = 0;
  // Median seconds of each kind, size and command, for the growth lines.
  struct Timing {
    LogKind kind;
    int64_t mb;
    std::string command;
    double seconds;
    double bytes;
  };
  std::vector<Timing> timings;
  for (LogKind kind : options.kinds) {
    for (int64_t mb : options.sizesMb) {
      std::string logPath;
      if (!EnsureLog(options, kind, mb, today, logPath)) {
        std::fprintf(stderr, "cannot write the log for %s %lld MB\n", LogKindName(kind), static_cast<long long>(mb));
        ++failures;
        continue;
      }
      struct stat st {};
      stat(logPath.c_str(), &st);
      const double size = MegaBytes(st.st_size);
      const std::string name = std::string(LogKindName(kind)) + "-" + std::to_string(mb);

      std::vector<Command> commands;
      for (const char* which : {"summary", "total", "all"}) {
        const std::string reports = std::strcmp(which, "all") == 0
                                        ? "statistics total,summary,graphic,filelist,cps,disk,sysop,mailer,"
                                          "silent,failures,html\n"
                                          "filelist   *.*\n"
                                        : std::string("statistics ") + which + "\n";
        const std::string output = work + name + "-" + which + "/";
        mkdir(output.c_str(), 0755);
        const std::string config = work + name + "-" + which + ".ctl";
        WriteText(config, "address    2:5020/9999\n"
                          "selflog    " + work + "qorva.log normal\n" + reports +
                          "[1] log    " + logPath + "\n"
                          "[1] output " + output + "\n");
        commands.push_back({which, {selfPath, "--child", work, config, options.verbose ? "1" : "0"}, true,
                            work + name + "-" + which + ".out"});
      }
      const std::string peerScript = PeerScript(options, kind);
      if (haveMawk && access(peerScript.c_str(), R_OK) == 0) {
        commands.push_back({"mawk", {"mawk", "-f", peerScript, logPath}, false, work + name + "-mawk.out"});
      } else if (haveMawk) {
        std::fprintf(stderr, "%s not found (--peer=DIR): no mawk row\n", peerScript.c_str());
      }
      if (haveLimit && kind == LogKind::kBinkd) {
        commands.push_back({"limit", {options.limit, logPath}, false, work + name + "-limit.out"});
      }
      if (haveWc) commands.push_back({"wc", {"wc", "-l", logPath}, false, work + name + "-wc.out"});
      std::vector<Figures> figures(commands.size());
      for (std::size_t c = 0; c < commands.size(); ++c) figures[c].command = commands[c].name;
      for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
          RunOutcome outcome = Run(commands[c]);
          if (!outcome.ok) figures[c].failed = true;
          figures[c].seconds.push_back(outcome.seconds);
          figures[c].peakKb = std::max(figures[c].peakKb, outcome.peakKb);
          if (commands[c].qorva) figures[c].events = outcome.child.processed;
        }
      }
      if (haveStrace && (options.syscalls == "all" || mb == smallest)) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
          const std::string counts = work + name + "-" + commands[c].name + ".strace";
          RunOutcome outcome = Run(commands[c], {"strace", "-f", "-c", "-o", counts, "--"});
          if (outcome.ok) figures[c].calls = TotalCalls(counts);
        }
      }

      const Figures* mawk = nullptr;
      const Figures* limit = nullptr;
      for (const Figures& f : figures) {
        if (f.command == "mawk") mawk = &f;
        if (f.command == "limit") limit = &f;
      }
      for (const Figures& f : figures) {
        const double median = Median(f.seconds);
        const double speed = size / median;
        const bool qorva = f.command == "summary" || f.command == "total" || f.command == "all";
        if (f.failed) ++failures;
        timings.push_back({kind, mb, f.command, median, size});
        char calls[32] = "-";
        if (f.calls >= 0) std::snprintf(calls, sizeof calls, "%.0f", static_cast<double>(f.calls) / size);
        char events[32] = "";
        if (f.events >= 0) std::snprintf(events, sizeof events, "%lld", f.events);
        std::printf("| %s | %.0f | %s | %s | %.2f | %.1f | %.1f | %s | %s | %s |%s\n", LogKindName(kind), size,
                    f.command.c_str(), events, median, speed, static_cast<double>(f.peakKb) / 1024.0, calls,
                    qorva ? PairedRatio(f, mawk).c_str() : "", qorva ? PairedRatio(f, limit).c_str() : "",
                    f.failed ? " (failed)" : "");
      }
      std::fflush(stdout);
    }
  }
  // How the time grows with the log: the largest size against the smallest.
  const int64_t largest = *std::max_element(options.sizesMb.begin(), options.sizesMb.end());
  if (largest != smallest) {
    std::printf("\nTime of the %lld MB log over the time of the %lld MB log (sizes %.2f times):\n",
                static_cast<long long>(largest), static_cast<long long>(smallest),
                static_cast<double>(largest) / static_cast<double>(smallest));
    for (const Timing& big : timings) {
      if (big.mb != largest) continue;
      for (const Timing& small : timings) {
        if (small.mb == smallest && small.kind == big.kind && small.command == big.command) {
          std::printf("  %s %s: %.2f\n", LogKindName(big.kind), big.command.c_str(), big.seconds / small.seconds);
        }
      }
    }
  }
  if (!options.keep) std::filesystem::remove_all(work, ignored);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qorva::bench

int main(int argc, char** argv) { return qorva::bench::Main(argc, argv); }
