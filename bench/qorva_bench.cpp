// The benchmark: writes large T-Mail, BinkD and GPM-family logs into a
// temporary directory and runs QORVA on each of them, one run per child
// process, printing the log throughput in MB/s and the peak memory (resident
// set) of the run. Logs of different sizes show whether time stays linear
// and memory stays flat as the log grows.
//
//   qorva_bench [--sizes=50,200] [--kinds=tmail,binkd,gpm] [--nodes=400]
//               [--reports=total,summary] [--dir=/tmp] [--data=DIR]
//               [--keep] [--verbose]
//
// --sizes     log sizes in MB
// --nodes     number of different remote addresses in a log
// --reports   the `statistics` words of the runs (the total report always runs)
// --data      directory holding QORVA.lng, QORVA.hlp and the St*.Tpl templates
// --keep      leave the temporary directory with logs and reports
// --verbose   show QORVA's console output on standard error
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/log_generator.h"
#include "core/driver.h"
#include "core/run_context.h"

namespace qorva::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int64_t> sizesMb{50, 200};
  std::vector<LogKind> kinds{LogKind::kTmail, LogKind::kBinkd, LogKind::kGpm};
  std::string reports = "total,summary";
  int nodes = 400;
  std::string dir = "/tmp";
  std::string data = QORVA_BINARY_DIR;
  bool keep = false;
  bool verbose = false;
};

// What a child run reports back to the parent through a pipe.
struct RunResult {
  int exitCode = -1;
  double scanSeconds = -1;   // from the start of the run to the end of the scan
  double runSeconds = 0;     // the whole run
  long startKb = 0;          // peak resident set before the run (program start-up)
  long scanPeakKb = 0;       // peak resident set at the end of the scan
  long peakKb = 0;           // peak resident set of the whole run
  long long processed = -1;  // events the scan reported
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The peak resident set of this process's own memory ("VmHWM"). Each run
// is a freshly executed process, so nothing of the parent's memory counts.
long PeakKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  return kb;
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

// Watches the console output for the line the driver writes right after
// the scan ("[*] Processed: N, speed: ...") and notes the time and memory.
struct ConsoleWatch {
  Clock::time_point start;
  std::string tail;
  RunResult* result = nullptr;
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
    watch->result->scanSeconds = Seconds(watch->start);
    watch->result->scanPeakKb = PeakKb();
    watch->result->processed = std::atoll(watch->tail.c_str() + at + kMark.size());
  } else if (watch->tail.size() > 4096) {
    watch->tail.erase(0, watch->tail.size() - 64);
  }
  return static_cast<ssize_t>(size);
}

// Runs QORVA in this (child) process with the given configuration.
RunResult RunInProcess(const std::string& home, const std::string& config, bool echo) {
  RunResult result;
  result.startKb = PeakKb();
  ConsoleWatch watch;
  watch.result = &result;
  watch.echo = echo;
  cookie_io_functions_t functions{};
  functions.write = WatchWrite;
  std::FILE* console = fopencookie(&watch, "w", functions);
  if (console == nullptr) return result;
  std::setvbuf(console, nullptr, _IONBF, 0);

  BenchPlatform platform(MakePosixPlatform(), home);
  {
    RunContext ctx(platform);
    ctx.console.SetStream(console);
    ctx.run.args = {"-c" + config};
    watch.start = Clock::now();
    result.exitCode = RunQorva(ctx);
    result.runSeconds = Seconds(watch.start);
  }
  std::fclose(console);
  return result;
}

struct Measured {
  RunResult run;
  double cpuSeconds = 0;
};

// The result pipe of a child run is this descriptor.
constexpr int kResultDescriptor = 3;

// The child side: "qorva_bench --child HOME CONFIG ECHO".
int ChildMain(char** argv) {
  RunResult result = RunInProcess(argv[2], argv[3], argv[4][0] == '1');
  // VmHWM may lag behind memory given back in the meantime; the larger
  // reading is the peak.
  result.peakKb = std::max(PeakKb(), result.scanPeakKb);
  bool written = write(kResultDescriptor, &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  return written ? 0 : 3;
}

bool RunChild(const std::string& home, const std::string& config, bool echo, Measured& measured) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    if (fds[1] != kResultDescriptor) {
      dup2(fds[1], kResultDescriptor);
      close(fds[1]);
    }
    execl("/proc/self/exe", "qorva_bench", "--child", home.c_str(), config.c_str(), echo ? "1" : "0",
          static_cast<char*>(nullptr));
    _exit(4);
  }
  close(fds[1]);
  bool ok = read(fds[0], &measured.run, sizeof measured.run) == static_cast<ssize_t>(sizeof measured.run);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  measured.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    } else if (const char* v = value("--nodes=")) {
      options.nodes = std::atoi(v);
      if (options.nodes <= 0) return false;
    } else if (const char* v = value("--reports=")) {
      options.reports = v;
    } else if (const char* v = value("--dir=")) {
      options.dir = v;
    } else if (const char* v = value("--data=")) {
      options.data = v;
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

int Main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return ChildMain(argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: qorva_bench [--sizes=50,200] [--kinds=tmail,binkd,gpm] [--nodes=400] "
                 "[--reports=total,summary] [--dir=/tmp] [--data=DIR] [--keep] [--verbose]\n");
    return 1;
  }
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
  LocalDateTime today = MakePosixPlatform()->Now();

  std::printf("QORVA benchmark: reports \"%s\", %d remote systems, work directory %s\n", options.reports.c_str(),
              options.nodes, work.c_str());
  std::printf("%-6s %7s %9s %8s %7s %9s %7s %9s %9s %8s %8s %8s\n", "log", "MB", "lines", "events", "scan s",
              "scan MB/s", "run s", "run MB/s", "cpu MB/s", "base KB", "scan KB", "peak KB");
  int failures = 0;
  for (LogKind kind : options.kinds) {
    for (int64_t mb : options.sizesMb) {
      std::string name = std::string(LogKindName(kind)) + "-" + std::to_string(mb);
      std::string logPath = work + name + ".log";
      std::string output = work + name + "/";
      GeneratedLog log;
      if (!GenerateLog(kind, logPath, mb * 1024 * 1024, options.nodes, today, log)) {
        std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
        if (!options.keep) std::filesystem::remove_all(work, ignored);
        return 1;
      }
      mkdir(output.c_str(), 0755);
      std::string config = work + name + ".ctl";
      WriteText(config, "address    2:5020/9999\n"
                        "selflog    " + work + "qorva.log normal\n"
                        "statistics " + options.reports + "\n"
                        "[1] log    " + logPath + "\n"
                        "[1] output " + output + "\n");
      Measured m;
      bool ok = RunChild(work, config, options.verbose, m) && m.run.exitCode == 0 && m.run.processed >= 0;
      if (!ok) ++failures;
      double size = MegaBytes(log.bytes);
      std::printf("%-6s %7.1f %9lld %8lld %7.2f %9.1f %7.2f %9.1f %9.1f %8ld %8ld %8ld%s\n", LogKindName(kind),
                  size, static_cast<long long>(log.lines), m.run.processed, m.run.scanSeconds,
                  size / m.run.scanSeconds, m.run.runSeconds, size / m.run.runSeconds, size / m.cpuSeconds,
                  m.run.startKb, m.run.scanPeakKb, m.run.peakKb, ok ? "" : "  (run failed)");
      std::fflush(stdout);
      if (!options.keep) {
        std::filesystem::remove_all(output, ignored);
        std::filesystem::remove(logPath, ignored);
        std::filesystem::remove(config, ignored);
      }
    }
  }
  if (!options.keep) std::filesystem::remove_all(work, ignored);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qorva::bench

int main(int argc, char** argv) { return qorva::bench::Main(argc, argv); }
