#pragma once
// Real binkd nodes for the end-to-end tests: starting and stopping binkd in
// a process group of its own, free loopback ports, a station of nodes with
// their configurations and outbounds, and a reader that takes a binkd log
// apart the way a sysop checks it by hand.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace qorva::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kBinkd = "/usr/sbin/binkd";

inline bool BinkdInstalled() { return ::access(kBinkd, X_OK) == 0; }

// A port of 127.0.0.1 that nothing listens on at the moment.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// Whether something listens on the port of 127.0.0.1, read from the
// kernel's socket table: a test connection would show in the hub's log as a
// session of its own.
inline bool Listening(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::istringstream table(ReadFile("/proc/net/tcp"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    if (address == local && state == "0A") return true;
  }
  return false;
}

// Waits up to `seconds` for the test to hold.
template <typename Test>
bool WaitFor(double seconds, Test test) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!test()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One binkd process in a process group of its own, so that the session
// processes it forks are stopped with it. Stopped (by its id) at the latest
// when the object goes.
class Binkd {
 public:
  Binkd(const fs::path& dir, const std::vector<std::string>& args) : Binkd(dir, args, kBinkd) {}
  // Run as `program` with the arguments and with the environment variables
  // `env` ("NAME=value") added to the test's.
  Binkd(const fs::path& dir, const std::vector<std::string>& args, const char* program,
        const std::vector<std::string>& env = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program, argv.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  Binkd(const Binkd&) = delete;
  Binkd& operator=(const Binkd&) = delete;
  ~Binkd() { Stop(SIGTERM); }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The group may still hold a session process: it goes as well.
      ::kill(-pid_, SIGKILL);
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Waits for the process to end by itself.
  bool Wait(double seconds) {
    return WaitFor(seconds, [this] { return !Running(); });
  }

  // Sends the signal to the group, waits, and kills what is left.
  void Stop(int signal) {
    if (!Running()) return;
    ::kill(-pid_, signal);
    if (Wait(5)) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

struct Node {
  std::string name;     // directory, log and report names
  std::string address;  // 2:5020/N
  int node = 0;
  int port = 0;
  fs::path dir;
};

// What one session of a log must come out as.
struct Session {
  char direction = 'o';
  std::string address;
  bool success = false;
  char protection = ' ';
  int64_t received = 0;
  int64_t sent = 0;
  bool connected = true;
};

struct File {
  std::string address;
  char direction = 'i';
  std::string name;
  int64_t size = -1;
  bool failed = false;
};

struct LogFacts {
  std::vector<Session> sessions;
  std::vector<File> files;
  std::map<std::string, std::vector<int64_t>> rates;  // per node, of completed files
};

inline std::string Address(std::string word) {
  word = word.substr(0, word.find_first_of("@,) "));
  return word;
}

inline std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a binkd log the way a sysop checks it by hand: per session process,
// its address, direction, password state, completed, skipped and lost files
// and the figures of its "done" line. A process that logged a session start
// but no "done" line is a failed session with the files it completed.
inline LogFacts ReadBinkdLog(const std::string& text) {
  struct Open {
    Session session;
    bool started = false;
    std::vector<File> pending;  // "sending" without "sent:", "receiving" without "rcvd:"
  };
  static const std::regex kLine(R"(^. \d\d \w\w\w \d\d:\d\d:\d\d \[(\d+)\] (.*)$)");
  static const std::regex kDone(R"(^done \((to|from) (\S+), (OK|failed), S/R: \d+/\d+ \((\d+)/(\d+) bytes\)\))");
  static const std::regex kFile(R"(^(sent|rcvd): (.*) \((\d+), (\d+)\.\d\d CPS, (\S+)\)$)");
  static const std::regex kSending(R"(^sending (.*) as (\S+) \((\d+)\)$)");
  static const std::regex kReceiving(R"(^receiving (\S+) \((\d+) byte\(s\), off (\d+)\)$)");
  static const std::regex kSkipping(R"(^skipping (\S+) \([\w-]+, (\d+) byte\(s\))");
  static const std::regex kInterrupted(R"(^receiving of (\S+) interrupted)");
  static const std::regex kInterruptedAt(R"( interrupted at (\d+)$)");
  static const std::regex kSkippedByRemote(R"(^(\S+) skipped by remote$)");
  LogFacts facts;
  std::map<std::string, Open> open;
  std::map<std::string, std::pair<std::string, std::set<std::string>>> ended;  // pid: address, files counted
  std::map<std::string, std::vector<File>> awaiting;  // pid: received files under way at its "done" line
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    const std::string body = m[2];
    // A process's lines belong to a session from its start on. Behind its
    // "done" line it may still log a file as interrupted: a failed file of
    // the node, unless that line already counted it as under way.
    if (open.count(m[1]) == 0 && !body.starts_with("call to ") && !body.starts_with("incoming session with")) {
      std::smatch f;
      // A received file under way at the "done" line: this line names what
      // arrived.
      auto& waiting = awaiting[m[1]];
      if (std::regex_search(body, f, kInterrupted)) {
        auto w = std::find_if(waiting.begin(), waiting.end(), [&](const File& x) { return x.name == f[1]; });
        std::smatch at;
        if (w != waiting.end()) {
          File file = *w;
          if (std::regex_search(body, at, kInterruptedAt)) file.size = std::stoll(at[1]);
          facts.files.push_back(file);
          waiting.erase(w);
          continue;
        }
      }
      auto e = ended.find(m[1]);
      if (e != ended.end() && std::regex_search(body, f, kInterrupted) && e->second.second.insert(f[1]).second) {
        facts.files.push_back({e->second.first, 'i', f[1], -1, true});
      }
      continue;
    }
    Open& o = open[m[1]];
    Session& s = o.session;
    std::smatch f;
    if (body.starts_with("call to ")) {
      o.started = true;
      s.direction = 'o';
      s.address = Address(body.substr(8));
      s.connected = false;
    } else if (body.starts_with("outgoing session with")) {
      s.connected = true;
    } else if (body.starts_with("incoming session with")) {
      o.started = true;
      s.direction = 'i';
    } else if (body.starts_with("addr: ") && s.address.empty()) {
      s.address = Address(body.substr(6));
    } else if (body.starts_with("pwd protected session")) {
      if (s.protection == ' ') s.protection = '*';
    } else if (body.find("incorrect password") != std::string::npos || body.starts_with("rerror: Bad password") ||
               body.starts_with("unexpected password from the remote")) {
      s.protection = '?';
    } else if (std::regex_search(body, f, kFile)) {
      const std::string node = Address(f[5]);
      if (s.address.empty()) s.address = node;
      const bool in = f[1] == "rcvd";
      const std::string name = BaseName(f[2]);
      const int64_t size = std::stoll(f[3]);
      (in ? s.received : s.sent) += size;
      facts.files.push_back({s.address, in ? 'i' : 'o', name, size, false});
      if (size > 0) facts.rates[s.address].push_back(std::max<int64_t>(std::stoll(f[4]), 1));
      std::erase_if(o.pending, [&](const File& p) { return p.direction == (in ? 'i' : 'o') && p.name == name; });
    } else if (std::regex_search(body, f, kSending)) {
      o.pending.push_back({"", 'o', BaseName(f[1]), std::stoll(f[3]), true});
    } else if (std::regex_search(body, f, kReceiving)) {
      o.pending.push_back({"", 'i', f[1], std::stoll(f[2]), true});
    } else if (std::regex_search(body, f, kSkipping)) {
      facts.files.push_back({s.address, 'i', f[1], std::stoll(f[2]), true});
      std::erase_if(o.pending, [&](const File& p) { return p.direction == 'i' && p.name == f[1]; });
    } else if (std::regex_search(body, f, kInterrupted)) {
      // What arrived: the position binkd names, not the file's whole size.
      auto p = std::find_if(o.pending.begin(), o.pending.end(), [&](const File& x) { return x.name == f[1]; });
      std::smatch at;
      const int64_t size = std::regex_search(body, at, kInterruptedAt) ? std::stoll(at[1])
                           : p == o.pending.end()                       ? -1
                                                                        : p->size;
      facts.files.push_back({s.address, 'i', f[1], size, true});
      if (p != o.pending.end()) o.pending.erase(p);
    } else if (std::regex_search(body, f, kSkippedByRemote)) {
      const std::string name = BaseName(f[1]);
      auto p = std::find_if(o.pending.begin(), o.pending.end(),
                            [&](const File& x) { return x.direction == 'o' && x.name == name; });
      facts.files.push_back({s.address, 'o', name, p == o.pending.end() ? -1 : p->size, true});
      if (p != o.pending.end()) o.pending.erase(p);
    } else if (std::regex_search(body, f, kDone)) {
      s.direction = f[1] == "to" ? 'o' : 'i';
      s.address = Address(f[2]);
      s.success = f[3] == "OK";
      s.sent = std::stoll(f[4]);
      s.received = std::stoll(f[5]);
      auto& [address, counted] = ended[m[1]];
      address = s.address;
      for (File p : o.pending) {
        p.address = s.address;
        (p.direction == 'i' ? awaiting[m[1]] : facts.files).push_back(p);
        counted.insert(p.name);
      }
      facts.sessions.push_back(s);
      open.erase(m[1]);
    }
  }
  for (const auto& [pid, waiting] : awaiting) facts.files.insert(facts.files.end(), waiting.begin(), waiting.end());
  for (auto& [pid, o] : open) {
    if (!o.started) continue;
    for (File p : o.pending) {
      p.address = o.session.address;
      facts.files.push_back(p);
    }
    facts.sessions.push_back(o.session);
  }
  return facts;
}

// Lines of a report written by the test's templates: "TAG|field|field...".
inline std::vector<std::vector<std::string>> Rows(const fs::path& report, char tag) {
  std::vector<std::vector<std::string>> rows;
  if (!fs::exists(report)) return rows;
  std::istringstream in(ReadFile(report));
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != tag || line[1] != '|') continue;
    std::vector<std::string> fields;
    std::size_t at = 2;
    for (;;) {
      const std::size_t bar = line.find('|', at);
      fields.push_back(line.substr(at, bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// A set of binkd nodes on the loopback address, each in a directory of its
// own under `root`, with its configuration, spool and outbound.

// binkd in `dir` with the arguments, on the clock `spec` (faketime's "-f"
// form: "@2026-12-31 23:59:00 x6", "+3600"), libfaketime preloaded
// directly (see FaketimeLibrary). Forked session processes keep their
// parent's clock, as they do under the faketime program.
inline std::unique_ptr<Binkd> BinkdOnClock(const fs::path& dir, const std::string& spec,
                                           const std::vector<std::string>& args) {
  return std::make_unique<Binkd>(dir, args, kBinkd,
                                 std::vector<std::string>{"LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME=" + spec});
}

// How far a live station's clock is shifted so that its logs are dated 10
// March 2027 from about noon, whatever day the test runs: the seconds from
// now to then, for faketime's relative offset (every process of the
// station then shares one clock ticking with the real one); 0 without
// faketime, when the station runs on the machine's clock.
inline long long FixedDayShift() {
  if (FaketimeLibrary().empty()) return 0;
  std::tm noon{};
  noon.tm_year = 2027 - 1900;
  noon.tm_mon = 2;
  noon.tm_mday = 10;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&noon)) - static_cast<long long>(std::time(nullptr));
}

// The local date and time `shift` seconds from now.
inline LocalDateTime ShiftedNow(long long shift) {
  const std::time_t now = std::time(nullptr) + static_cast<std::time_t>(shift);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                       local.tm_hour,        local.tm_min,     local.tm_sec,  0};
}

class BinkdStation {
 public:
  // The seconds binkd's clock runs ahead of the machine's (FixedDayShift),
  // 0: the machine's clock. A test that reads the station's dates sets it
  // before any binkd starts and runs the program on StationToday().
  long long shift = 0;
  LocalDateTime StationToday() const { return ShiftedNow(shift); }

  // binkd in the node's directory with the arguments, on the station's
  // clock.
  std::unique_ptr<Binkd> Start(const Node& n, const std::vector<std::string>& args) const {
    if (shift == 0) return std::make_unique<Binkd>(n.dir, args);
    return BinkdOnClock(n.dir, (shift > 0 ? "+" : "") + std::to_string(shift), args);
  }

  Node& Add(const std::string& name, int number) {
    Node n;
    n.name = name;
    n.node = number;
    n.address = "2:5020/" + std::to_string(number);
    n.port = FreePort();
    n.dir = root.path() / name;
    for (const char* sub : {"inb", "inbu", "outb", "spool"}) fs::create_directories(n.dir / sub);
    nodes.push_back(n);
    return nodes.back();
  }

  void Configure(const Node& n, const std::string& extra) {
    std::ostringstream c;
    c << "log " << n.name << ".log\nloglevel " << loglevel << "\nconlog 0\ndomain fidonet outb 2\n"
      << "address " << n.address << "@fidonet\nsysname \"Node " << n.name << "\"\nlocation \"Loopback\"\n"
      << "sysop \"Sysop " << n.name << "\"\nnodeinfo 115200,TCP,BINKP\niport " << n.port << "\nlisten 127.0.0.1:"
      << n.port << "\nbindaddr 127.0.0.1\ntimeout 20s\nconnect-timeout 5s\ncall-delay 1s\nrescan-delay 1s\n"
      << "try 1\nhold 1h\ninbound inb\ninbound-nonsecure inbu\n"
      << extra;
    WriteFile(n.dir / (n.name + ".cfg"), c.str());
  }

  // Puts files into the node's spool and lists them for the given node in
  // its outbound.
  void Send(const Node& from, int toNode, const std::vector<std::pair<std::string, std::size_t>>& files) {
    std::string list;
    for (const auto& [name, size] : files) {
      WriteFile(from.dir / "spool" / name, RandomBytes(size, static_cast<unsigned>(size + name.size())));
      list += (from.dir / "spool" / name).string() + "\n";
    }
    char flo[32];
    std::snprintf(flo, sizeof flo, "%04x%04x.flo", 5020, toNode);
    WriteFile(from.dir / "outb" / flo, list);
  }

  std::unique_ptr<Binkd> Poll(const Node& n, const std::string& address) {
    return Start(n, {"-p", "-P", address, n.name + ".cfg"});
  }

  void RunToEnd(const Node& n, const std::string& address) {
    auto caller = Poll(n, address);
    EXPECT_TRUE(caller->Wait(30)) << n.name << " polling " << address << " did not end";
  }

  std::string LogOf(const Node& n) {
    const fs::path log = n.dir / (n.name + ".log");
    return fs::exists(log) ? ReadFile(log) : std::string();
  }

  // A hub (2:5020/100) that expects two callers: a slow one (601, limited
  // to 20 KB/s) and another (602), each with files for the hub.
  struct HubAndCallers {
    Node& hub;
    Node& slow;
    Node& late;
  };
  HubAndCallers AddHubWithSlowAndLateCaller(std::size_t slowBytes, std::size_t lateBytes) {
    nodes.reserve(3);
    Node& hub = Add("hub", 100);
    Node& slow = Add("slow", 601);
    Node& late = Add("late", 602);
    const std::string toHub = "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port) + " -\n";
    Configure(hub, "node 2:5020/601@fidonet - -\nnode 2:5020/602@fidonet - -\n");
    Configure(slow, "limit-rate all 20k *\n" + toHub);
    Configure(late, toHub);
    Send(slow, 100, {{"slow.zip", slowBytes}});
    Send(late, 100, {{"late.pkt", lateBytes}});
    return {hub, slow, late};
  }

  int loglevel = 2;
  TempDir root;
  std::vector<Node> nodes;
};

// binkd in the node's directory with the arguments, on the clock of
// faketime's arguments ("-f" and a time).
inline std::unique_ptr<Binkd> BinkdUnderFaketime(const Node& n, const std::vector<std::string>& clock,
                                                 const std::vector<std::string>& args) {
  return BinkdOnClock(n.dir, clock.size() == 2 ? clock[1] : std::string(), args);
}

}  // namespace qorva::test
