// Real binkd nodes on the loopback address exchange known files: a
// protected and an unprotected session, a wrong password, a refused
// connection, several callers at once, skipped files, a caller killed in the
// middle of a file and a transfer faster than 65 536 B/s. Then the whole
// program runs over every node's log, at binkd loglevel 2 and at 4, and its
// reports are checked against what the test sent and against binkd's own
// "done", "sent:", "rcvd:" and "skipping" lines.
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
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/driver.h"
#include "reports/report_columns.h"
#include "reports/template_engine.h"
#include "reports/text_forms.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const char* const kBinkd = "/usr/sbin/binkd";

bool BinkdInstalled() { return ::access(kBinkd, X_OK) == 0; }

// A port of 127.0.0.1 that nothing listens on at the moment.
int FreePort() {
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
bool Listening(int port) {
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
  Binkd(const fs::path& dir, const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(kBinkd)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kBinkd, argv.data());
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

std::string RandomBytes(std::size_t n, unsigned seed) {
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

std::string Address(std::string word) {
  word = word.substr(0, word.find_first_of("@,) "));
  return word;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a binkd log the way a sysop checks it by hand: per session process,
// its address, direction, password state, completed, skipped and lost files
// and the figures of its "done" line. A process that logged a session start
// but no "done" line is a failed session with the files it completed.
LogFacts ReadBinkdLog(const std::string& text) {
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
  static const std::regex kSkippedByRemote(R"(^(\S+) skipped by remote$)");
  LogFacts facts;
  std::map<std::string, Open> open;
  std::map<std::string, std::pair<std::string, std::set<std::string>>> ended;  // pid: address, files counted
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
      auto p = std::find_if(o.pending.begin(), o.pending.end(), [&](const File& x) { return x.name == f[1]; });
      facts.files.push_back({s.address, 'i', f[1], p == o.pending.end() ? -1 : p->size, true});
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
        facts.files.push_back(p);
        counted.insert(p.name);
      }
      facts.sessions.push_back(s);
      open.erase(m[1]);
    }
  }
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
std::vector<std::vector<std::string>> Rows(const fs::path& report, char tag) {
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

class BinkdLiveTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the live binkd test is skipped";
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
    c << "log " << n.name << ".log\nloglevel " << GetParam() << "\nconlog 0\ndomain fidonet outb 2\n"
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
    return std::make_unique<Binkd>(n.dir, std::vector<std::string>{"-p", "-P", address, n.name + ".cfg"});
  }

  void RunToEnd(const Node& n, const std::string& address) {
    auto caller = Poll(n, address);
    EXPECT_TRUE(caller->Wait(30)) << n.name << " polling " << address << " did not end";
  }

  std::string LogOf(const Node& n) {
    const fs::path log = n.dir / (n.name + ".log");
    return fs::exists(log) ? ReadFile(log) : std::string();
  }

  TempDir root;
  std::vector<Node> nodes;
};

TEST_P(BinkdLiveTest, ReportsAgreeWithWhatBinkdLogged) {
  nodes.reserve(8);
  Node& hub = Add("hub", 100);
  Node& n201 = Add("n201", 201);  // protected
  Node& n202 = Add("n202", 202);  // unprotected
  Node& n203 = Add("n203", 203);  // wrong password
  Node& n204 = Add("n204", 204);  // fast, at the same time as 205 and 206
  Node& n205 = Add("n205", 205);
  Node& n206 = Add("n206", 206);
  Node& n207 = Add("n207", 207);  // killed in the middle of a file
  const int closedPort = FreePort();
  const std::string hubAddress = "2:5020/100";

  Configure(hub,
            "skip all 0 *.mp3\nskip all !0 *.exe\n"
            "node 2:5020/201@fidonet - PW201\nnode 2:5020/202@fidonet - -\nnode 2:5020/203@fidonet - PW203\n"
            "node 2:5020/204@fidonet - PW204\nnode 2:5020/205@fidonet - -\nnode 2:5020/206@fidonet - -\n"
            "node 2:5020/207@fidonet - -\n");
  const std::string toHub = "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port);
  Configure(n201, toHub + " PW201\nnode 2:5020/299@fidonet 127.0.0.1:" + std::to_string(closedPort) + " -\n");
  Configure(n202, toHub + " -\n");
  Configure(n203, toHub + " WRONG\n");
  Configure(n204, toHub + " PW204\n");
  Configure(n205, toHub + " -\n");
  Configure(n206, toHub + " -\n");
  Configure(n207, "limit-rate all 20k *\n" + toHub + " -\n");
  Send(n201, 100, {{"upload.zip", 3072}, {"song.mp3", 20000}, {"tool.exe", 300}});
  Send(hub, 201, {{"welcome.txt", 1200}});
  Send(n202, 100, {{"files202.zip", 5000}});
  Send(hub, 202, {{"hello202.txt", 1530}});
  Send(n203, 100, {{"never.zip", 700}});
  Send(n204, 100, {{"fast.zip", 4 << 20}});
  Send(n205, 100, {{"n205.pkt", 2600}});
  Send(n206, 100, {{"n206.pkt", 2700}});
  Send(n207, 100, {{"bigfile.zip", 600000}});

  {
    Binkd server(hub.dir, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    RunToEnd(n201, hubAddress);
    RunToEnd(n202, hubAddress);
    RunToEnd(n203, hubAddress);
    RunToEnd(n201, "2:5020/299");  // nothing listens there
    {
      auto a = Poll(n204, hubAddress);
      auto b = Poll(n205, hubAddress);
      auto c = Poll(n206, hubAddress);
      EXPECT_TRUE(a->Wait(30) && b->Wait(30) && c->Wait(30)) << "the callers at once did not end";
    }
    {
      auto killed = Poll(n207, hubAddress);
      ASSERT_TRUE(WaitFor(15, [&] { return LogOf(n207).find("bigfile.zip") != std::string::npos; }))
          << LogOf(n207);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      killed->Stop(SIGKILL);
    }
    // The hub ends its side of that session once it sees the line drop.
    WaitFor(10, [&] {
      const std::string log = LogOf(hub);
      return log.find("done (from 2:5020/207") != std::string::npos;
    });
    server.Stop(SIGTERM);
  }

  // What the scenario must have made binkd log.
  const std::string hubLog = LogOf(hub);
  EXPECT_NE(LogOf(n201).find("failed: Connection refused"), std::string::npos) << LogOf(n201);
  EXPECT_EQ(LogOf(n207).find("done ("), std::string::npos) << LogOf(n207);
  EXPECT_NE(hubLog.find("skipping song.mp3 (non-destructive"), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("skipping tool.exe (destructive"), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("rcvd: fast.zip (4194304, "), std::string::npos) << hubLog;

  // The program over every node's log, one section each, with templates
  // that write the figures in fields.
  TempDir home;
  test::InstallHomeFiles(home.path());
  const fs::path templates = home.path() / "tpl";
  fs::create_directory(templates);
  WriteFile(templates / "StT.Tpl",
            "%body\nS|@Direction|@IsProtected|@IsSuccess|@Address|@Received|@Sent|@Speed\n%end\n");
  WriteFile(templates / "StA.Tpl",
            "%body\nN|@Address|@InCalls|@OutCalls|@Sessions|@Received|@Sent|@MinCPS|@MaxCPS\n%print\n"
            "T|@TInCalls|@TOutCalls|@TSessions|@TReceived|@TSent|@TMinCPS|@TMaxCPS\n%end\n");
  WriteFile(templates / "StF.Tpl", "%body\nF|@Address|@Direction|@Name|@Size|@CPS\n%end\n");
  std::string ctl = "selflog " + home.str() + "self.log normal\nstatistics total,summary,filelist\nfilelist *.*\n"
                    "templates " + templates.string() + "/\n";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string section = "[" + std::to_string(i + 1) + "] ";
    ctl += section + "log " + (nodes[i].dir / (nodes[i].name + ".log")).string() + "\n";
    ctl += section + "output " + nodes[i].dir.string() + "/\n";
  }
  WriteFile(home.path() / "QORVA.ctl", ctl);
  test::TestContext tc;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  tc.platform.now = LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                                  local.tm_hour, local.tm_min, local.tm_sec, 0};
  tc.platform.home = home.str();
  ASSERT_EQ(RunQorva(tc.ctx), 0) << tc.Output();

  const RunState& run = tc.ctx.run;
  const std::string failedMark = AlignLeft(tc.ctx.catalogue.Text(76), 4);
  for (const Node& n : nodes) {
    SCOPED_TRACE(n.name + " at loglevel " + std::to_string(GetParam()));
    const LogFacts facts = ReadBinkdLog(LogOf(n));
    ASSERT_FALSE(facts.sessions.empty()) << LogOf(n);

    // Every session: direction, address, password state, success, bytes
    // and link.
    std::multiset<std::string> expectedSessions, reportedSessions;
    for (const auto& f : Rows(n.dir / (n.name + ".stt"), 'S')) {
      ASSERT_EQ(f.size(), 7u);
      reportedSessions.insert(f[0] + "|" + f[1] + "|" + (f[2] == SuccessMark(true) ? "ok" : "failed") + "|" + f[3] +
                              "|" + f[4] + "|" + f[5] + "|" + f[6]);
    }
    for (const Session& s : facts.sessions) {
      expectedSessions.insert(std::string(1, s.direction) + "|" + s.protection + "|" + (s.success ? "ok" : "failed") +
                              "|" + s.address + "|" + SizeText(run, s.received, 0) + "|" + SizeText(run, s.sent, 0) +
                              "|" + (s.connected ? "binkp" : "n/a "));
    }
    EXPECT_EQ(reportedSessions, expectedSessions) << LogOf(n);

    // Every node: calls, sessions, bytes and the lowest and highest rate
    // binkd logged; the rows add up to the totals.
    struct Sums {
      int64_t in = 0, out = 0, sessions = 0, received = 0, sent = 0;
    };
    std::map<std::string, Sums> sums;
    for (const Session& s : facts.sessions) {
      Sums& x = sums[s.address];
      ++(s.direction == 'i' ? x.in : x.out);
      if (!s.connected) continue;  // a call that never connected is only a call
      ++x.sessions;
      x.received += s.received;
      x.sent += s.sent;
    }
    Sums total;
    int64_t lowest = -1, highest = 0;
    std::map<std::string, std::vector<std::string>> expectedNodes, reportedNodes;
    for (const auto& [address, x] : sums) {
      const auto rates = facts.rates.find(address);
      std::string minText = "   -", maxText = "   -";
      const bool measured = x.received + x.sent > 0;
      if (rates != facts.rates.end()) {
        const int64_t lo = *std::min_element(rates->second.begin(), rates->second.end());
        const int64_t hi = *std::max_element(rates->second.begin(), rates->second.end());
        minText = CpsText(static_cast<uint32_t>(lo));
        maxText = CpsText(static_cast<uint32_t>(hi));
        lowest = lowest < 0 ? lo : std::min(lowest, lo);
        highest = std::max(highest, hi);
      }
      expectedNodes[address] = {std::to_string(x.in), std::to_string(x.out), std::to_string(x.sessions),
                                measured ? SizeText(run, x.received, 0) : "", measured ? SizeText(run, x.sent, 0) : "",
                                measured ? minText : "    ", measured ? maxText : "    "};
      total.in += x.in;
      total.out += x.out;
      total.sessions += x.sessions;
      total.received += x.received;
      total.sent += x.sent;
    }
    for (const auto& f : Rows(n.dir / (n.name + ".sta"), 'N')) {
      ASSERT_EQ(f.size(), 8u);
      std::vector<std::string> row(f.begin() + 1, f.end());
      // A node without traffic shows its figures only when its sessions
      // lasted a second or more: either form is right.
      if (row[3] == SizeText(run, 0, 0) && row[4] == SizeText(run, 0, 0) && row[5] == "   -" && row[6] == "   -") {
        row[3] = row[4] = "";
        row[5] = row[6] = "    ";
      }
      reportedNodes[f[0]] = row;
    }
    EXPECT_EQ(reportedNodes, expectedNodes);
    const auto totals = Rows(n.dir / (n.name + ".sta"), 'T');
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0], (std::vector<std::string>{
                             std::to_string(total.in), std::to_string(total.out), std::to_string(total.sessions),
                             SizeText(run, total.received, 0), SizeText(run, total.sent, 0),
                             CpsText(lowest < 0 ? kNoSpeed : static_cast<uint32_t>(lowest)),
                             CpsText(static_cast<uint32_t>(highest))}));

    // Every file binkd sent, received, skipped or lost.
    std::multiset<std::string> expectedFiles, reportedFiles;
    for (const File& f : facts.files) {
      expectedFiles.insert(f.address + "|" + f.direction + "|" + f.name + "|" + SizeTextOrNone(run, f.size) + "|" +
                           (f.failed ? "failed" : "ok"));
    }
    for (const auto& f : Rows(n.dir / (n.name + ".stf"), 'F')) {
      ASSERT_EQ(f.size(), 5u);
      reportedFiles.insert(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + (f[4] == failedMark ? "failed" : "ok"));
    }
    EXPECT_EQ(reportedFiles, expectedFiles);
  }

  // What the test sent to the hub is in its filelist: received, skipped
  // or, for the killed caller, failed.
  const auto hubFiles = Rows(hub.dir / "hub.stf", 'F');
  auto hubHas = [&](const std::string& address, const std::string& name, bool failed) {
    return std::any_of(hubFiles.begin(), hubFiles.end(), [&](const auto& f) {
      return f[0] == address && f[1] == "i" && f[2] == name && (f[4] == failedMark) == failed;
    });
  };
  EXPECT_TRUE(hubHas("2:5020/201", "upload.zip", false));
  EXPECT_TRUE(hubHas("2:5020/201", "song.mp3", true));
  EXPECT_TRUE(hubHas("2:5020/201", "tool.exe", true));
  EXPECT_TRUE(hubHas("2:5020/202", "files202.zip", false));
  EXPECT_TRUE(hubHas("2:5020/204", "fast.zip", false));
  EXPECT_TRUE(hubHas("2:5020/205", "n205.pkt", false));
  EXPECT_TRUE(hubHas("2:5020/206", "n206.pkt", false));
  EXPECT_TRUE(hubHas("2:5020/207", "bigfile.zip", true));
  EXPECT_FALSE(hubHas("2:5020/203", "never.zip", false));

  // The fast transfer's rate passes 16 bits and is shown whole.
  const auto hubNodes = Rows(hub.dir / "hub.sta", 'N');
  const auto fast = std::find_if(hubNodes.begin(), hubNodes.end(), [](const auto& f) { return f[0] == "2:5020/204"; });
  ASSERT_NE(fast, hubNodes.end());
  EXPECT_TRUE((*fast)[7].ends_with("M") || (*fast)[7].ends_with("K")) << (*fast)[7];
}

INSTANTIATE_TEST_SUITE_P(Loglevels, BinkdLiveTest, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Loglevel" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace qorva
