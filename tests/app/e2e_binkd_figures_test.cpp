// Real binkd nodes on the loopback address, in the cases where figures used
// to go wrong: addresses with parts above 32767, a remote with AKAs in other
// zones and domains, a file request answered by a request processor, fifty
// callers at once, files of more than 4 GB each way and a session over
// midnight. The program's reports are checked against binkd's own lines:
// every session and file, summary rows that add up to the totals, no
// average above its maximum, no line use above 100 %, and one day plus the
// next counting every session exactly once.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "reports/report_columns.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"
#include "support/binkd_harness.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using namespace test;  // the binkd harness and the file helpers

// The templates write the figures in fields: "D" day headers and "S"
// sessions of the total report, "N" nodes and "T" totals of the summary,
// "F" files of the filelist.
void WriteFieldTemplates(const fs::path& dir) {
  fs::create_directories(dir);
  WriteFile(dir / "StT.Tpl",
            "%body.div\nD|@Date\n%body\nS|@Direction|@IsProtected|@IsSuccess|@Address|@Received|@Sent|@Speed|"
            "@IsExtFreq|@CPS\n%end\n");
  WriteFile(dir / "StA.Tpl",
            "%body\nN|@Address|@InCalls|@OutCalls|@Sessions|@Received|@Sent|@MinCPS|@MaxCPS|@AvgCPS\n%print\n"
            "T|@TInCalls|@TOutCalls|@TSessions|@TReceived|@TSent|@TMinCPS|@TMaxCPS|@TAvgCPS|@TStations\n%end\n");
  WriteFile(dir / "StF.Tpl", "%body\nF|@Address|@Direction|@Name|@Size|@CPS\n%end\n");
}

// Runs the program over the logs with the given period (empty: none), one
// section per log, today being `today`. Returns the run's exit code.
int RunOver(const std::vector<std::pair<fs::path, fs::path>>& logs, const std::string& period,
            const LocalDateTime& today, std::string& output) {
  TempDir home;
  InstallHomeFiles(home.path());
  const fs::path templates = home.path() / "tpl";
  WriteFieldTemplates(templates);
  std::string ctl = "selflog " + home.str() + "self.log normal\nstatistics total,summary,filelist,graphic\n"
                    "filelist *.*\ntemplates " + templates.string() + "/\n";
  if (!period.empty()) ctl += "period " + period + "\n";
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const std::string section = "[" + std::to_string(i + 1) + "] ";
    ctl += section + "log " + logs[i].first.string() + "\n";
    ctl += section + "output " + logs[i].second.string() + "/\n";
  }
  WriteFile(home.path() / "QORVA.ctl", ctl);
  TestContext tc;
  tc.platform.now = today;
  tc.platform.home = home.str();
  const int code = RunQorva(tc.ctx);
  output = tc.Output();
  return code;
}

LocalDateTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                       local.tm_hour, local.tm_min, local.tm_sec, 0};
}

// A speed as the reports show it ("1234", "12K", "1M", "   -") back as a
// number, for comparing; -1 for no speed.
int64_t SpeedValue(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  if (text.empty() || text == "-") return -1;
  int64_t factor = 1;
  const std::string units = "KMGT";
  if (const std::size_t unit = units.find(text.back()); unit != std::string::npos) {
    for (std::size_t i = 0; i <= unit; ++i) factor *= 1024;
    text.pop_back();
  }
  return std::stoll(text) * factor;
}

// The checks every report of a node's log must pass: sessions and files as
// binkd logged them, summary rows adding up to the totals, no average above
// its maximum, no share of the line above 100 %.
void CheckReports(const Node& n, const std::string& log, const RunState& run) {
  SCOPED_TRACE(n.name);
  const LogFacts facts = ReadBinkdLog(log);
  ASSERT_FALSE(facts.sessions.empty()) << log;
  const fs::path base = n.dir / n.name;

  std::multiset<std::string> expectedSessions, reportedSessions;
  for (const Session& s : facts.sessions) {
    expectedSessions.insert(std::string(1, s.direction) + "|" + (s.success ? "ok" : "failed") + "|" + s.address + "|" +
                            SizeText(run, s.received, 0) + "|" + SizeText(run, s.sent, 0));
  }
  for (const auto& f : Rows(base.string() + ".stt", 'S')) {
    ASSERT_EQ(f.size(), 9u);
    reportedSessions.insert(f[0] + "|" + (f[2] == SuccessMark(true) ? "ok" : "failed") + "|" + f[3] + "|" + f[4] + "|" +
                            f[5]);
    // A session's speed is never above the fastest file of its node.
    const auto rates = facts.rates.find(f[3]);
    if (rates != facts.rates.end() && SpeedValue(f[8]) >= 0) {
      EXPECT_LE(SpeedValue(f[8]), *std::max_element(rates->second.begin(), rates->second.end())) << f[3];
    }
  }
  EXPECT_EQ(reportedSessions, expectedSessions);

  // Requests are summed on a line of their own: they are left out here.
  std::multiset<std::string> expectedFiles, reportedFiles;
  for (const File& f : facts.files) {
    if (f.name.ends_with(".req")) continue;
    expectedFiles.insert(f.address + "|" + f.direction + "|" + f.name + "|" + SizeTextOrNone(run, f.size));
  }
  for (const auto& f : Rows(base.string() + ".stf", 'F')) {
    ASSERT_EQ(f.size(), 5u);
    if (f[1] == " ") continue;
    reportedFiles.insert(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3]);
  }
  EXPECT_EQ(reportedFiles, expectedFiles);

  // The summary rows add up to the totals; no average passes its maximum.
  int64_t in = 0, out = 0, sessions = 0, received = 0, sent = 0, stations = 0;
  for (const auto& f : Rows(base.string() + ".sta", 'N')) {
    ASSERT_EQ(f.size(), 9u);
    in += std::stoll(f[1]);
    out += std::stoll(f[2]);
    sessions += std::stoll(f[3]);
    ++stations;
    if (SpeedValue(f[7]) >= 0) {
      EXPECT_LE(SpeedValue(f[8]), SpeedValue(f[7])) << f[0];
    }
  }
  for (const Session& s : facts.sessions) {
    if (!s.connected) continue;
    received += s.received;
    sent += s.sent;
  }
  const auto totals = Rows(base.string() + ".sta", 'T');
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(std::stoll(totals[0][0]), in);
  EXPECT_EQ(std::stoll(totals[0][1]), out);
  EXPECT_EQ(std::stoll(totals[0][2]), sessions);
  EXPECT_EQ(totals[0][3], SizeText(run, received, 0));
  EXPECT_EQ(totals[0][4], SizeText(run, sent, 0));
  EXPECT_EQ(std::stoll(totals[0][8]), stations);
  if (SpeedValue(totals[0][6]) >= 0) {
    EXPECT_LE(SpeedValue(totals[0][7]), SpeedValue(totals[0][6]));
  }

  // The line-use legend: every share at most 100 %.
  const fs::path graphic = base.string() + ".stg";
  ASSERT_TRUE(fs::exists(graphic));
  const std::string picture = ReadFile(graphic);
  static const std::regex kShare(R"(\(\s*(\d+)%\))");
  int shares = 0;
  for (auto it = std::sregex_iterator(picture.begin(), picture.end(), kShare); it != std::sregex_iterator(); ++it) {
    EXPECT_LE(std::stoi((*it)[1]), 100) << picture;
    ++shares;
  }
  EXPECT_EQ(shares, 8) << picture;  // the period, the busy time, six kinds
}

class BinkdFiguresTest : public ::testing::Test, public BinkdStation {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the live binkd test is skipped";
    loglevel = 4;
  }

  // A node of any address (Add gives 2:5020/N): its configuration with the
  // given address line and domains.
  Node& AddWithAddress(const std::string& name, const std::string& addressLine, const std::string& extra) {
    Node& n = Add(name, 0);
    n.address = addressLine;
    std::ostringstream c;
    c << "log " << n.name << ".log\nloglevel " << loglevel << "\nconlog 0\ndomain fidonet outb 2\n"
      << "domain fsxnet outb 21\ndomain othernet outb 40000\naddress " << addressLine << "\nsysname \"Node "
      << n.name << "\"\nlocation \"Loopback\"\nsysop \"Sysop " << n.name
      << "\"\nnodeinfo 115200,TCP,BINKP\niport " << n.port << "\nlisten 127.0.0.1:" << n.port
      << "\nbindaddr 127.0.0.1\ntimeout 20s\nconnect-timeout 5s\ncall-delay 1s\nrescan-delay 1s\n"
      << "try 1\nhold 1h\ninbound inb\ninbound-nonsecure inbu\n"
      << extra;
    WriteFile(n.dir / (n.name + ".cfg"), c.str());
    return n;
  }

  // Lists spool files for the hub 2:5020/100 in a node's outbound.
  void SendToHub(const Node& from, const std::vector<std::pair<std::string, std::size_t>>& files) { Send(from, 100, files); }
};

TEST_F(BinkdFiguresTest, AddressesAkasRequestsAndFiftyCallersAtOnce) {
  nodes.reserve(64);
  Node& hub = Add("hub", 100);
  const std::string toHub = "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port) + " -\n";
  Node& point = AddWithAddress("pnt", "2:5020/2.40000@fidonet", toHub);
  Node& net = AddWithAddress("net", "2:46000/1@fidonet", toHub);
  // The remote's first AKA is in another zone and domain.
  Node& aka = AddWithAddress("aka", "40000:1/1@othernet 21:1/300@fsxnet 2:5020/300@fidonet", toHub);
  Node& freq = AddWithAddress("freq", "2:5020/400@fidonet", toHub);
  std::vector<int> callers;
  for (int i = 0; i < 50; ++i) {
    Node& c = Add("c" + std::to_string(1000 + i), 1000 + i);
    Configure(c, toHub);
    callers.push_back(static_cast<int>(nodes.size()) - 1);
  }
  std::string hubNodes = "node 2:5020/2.40000@fidonet - -\nnode 2:46000/1@fidonet - -\n"
                         "node 2:5020/300@fidonet 127.0.0.1:" + std::to_string(aka.port) + " -\n"
                         "node 2:5020/400@fidonet - -\n";
  for (int i = 0; i < 50; ++i) hubNodes += "node 2:5020/" + std::to_string(1000 + i) + "@fidonet - -\n";
  WriteFile(hub.dir / "freq.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions(hub.dir / "freq.sh", fs::perms::owner_all);
  Configure(hub, "domain fsxnet outb 21\ndomain othernet outb 40000\nexec \"/bin/sh " + (hub.dir / "freq.sh").string() +
                     " *S\" *.req\n" + hubNodes);
  SendToHub(point, {{"point.zip", 40000}});
  SendToHub(net, {{"net.zip", 46000}});
  SendToHub(aka, {{"aka.pkt", 3000}});
  SendToHub(freq, {{"00010002.req", 20}});
  Send(hub, 300, {{"toaka.zip", 5000}});
  for (int index : callers) {
    const Node& c = nodes[static_cast<std::size_t>(index)];
    SendToHub(c, {{c.name + ".pkt", 7000}});
  }

  {
    Binkd server(hub.dir, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    RunToEnd(point, "2:5020/100");
    RunToEnd(net, "2:5020/100");
    RunToEnd(aka, "2:5020/100");
    RunToEnd(freq, "2:5020/100");
    {
      // The hub calls the node with AKAs: the session is for the node called.
      Binkd akaServer(aka.dir, {"-s", "aka.cfg"});
      ASSERT_TRUE(WaitFor(10, [&] { return Listening(aka.port); })) << "the AKA node does not listen";
      RunToEnd(hub, "2:5020/300");
      akaServer.Stop(SIGTERM);
    }
    std::vector<std::unique_ptr<Binkd>> polls;
    for (int index : callers) polls.push_back(Poll(nodes[static_cast<std::size_t>(index)], "2:5020/100"));
    for (auto& p : polls) EXPECT_TRUE(p->Wait(60)) << "a caller of the fifty did not end";
    WaitFor(20, [&] {
      const std::string log = LogOf(hub);
      return std::all_of(callers.begin(), callers.end(), [&](int index) {
               return log.find("done (from " + nodes[static_cast<std::size_t>(index)].address) != std::string::npos;
             });
    });
    server.Stop(SIGTERM);
  }
  const std::string hubLog = LogOf(hub);
  EXPECT_NE(hubLog.find("addr: 2:5020/2.40000@fidonet"), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("addr: 40000:1/1@othernet"), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("call to 2:5020/300@fidonet"), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("got *.req, delayed starting "), std::string::npos) << hubLog;

  std::vector<std::pair<fs::path, fs::path>> logs;
  for (const Node& n : nodes) logs.emplace_back(n.dir / (n.name + ".log"), n.dir);
  std::string output;
  ASSERT_EQ(RunOver(logs, "", Today(), output), 0) << output;
  TestContext tc;  // the kilo and the forms of the reports' figures
  for (const Node& n : nodes) CheckReports(n, LogOf(n), tc.ctx.run);
  if (HasFailure()) {
    // Fifty sessions interleave differently on every run: keep the hub's log
    // of a run that failed, to replay it.
    const fs::path kept = fs::temp_directory_path() / "qorva-fifty-callers-hub.log";
    fs::copy_file(hub.dir / "hub.log", kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the hub's log is kept in " << kept.string();
  }

  // The hub's view: the point, the net above 32767 and the node called with
  // its AKAs each under their own address; the request answered by the
  // processor carries its mark.
  const auto sessions = Rows(hub.dir / "hub.stt", 'S');
  auto row = [&](const std::string& direction, const std::string& address) {
    return std::find_if(sessions.begin(), sessions.end(),
                        [&](const auto& f) { return f[0] == direction && f[3] == address; });
  };
  ASSERT_NE(row("i", "2:5020/2.40000"), sessions.end());
  ASSERT_NE(row("i", "2:46000/1"), sessions.end());
  ASSERT_NE(row("o", "2:5020/300"), sessions.end());
  ASSERT_NE(row("i", "2:5020/400"), sessions.end());
  EXPECT_EQ((*row("i", "2:5020/400"))[7], "f");
  EXPECT_EQ((*row("i", "2:5020/2.40000"))[7], " ");
  EXPECT_EQ(std::count_if(sessions.begin(), sessions.end(), [](const auto& f) { return f[3].starts_with("2:5020/10"); }),
            50);
}

// Files beyond 4 GB each way in one session: sizes, the session's bytes and
// the node's totals come through whole.
TEST_F(BinkdFiguresTest, FilesOfMoreThanFourGigabytesEachWay) {
#ifdef QORVA_SANITIZED
  GTEST_SKIP() << "moving 8 GB over loopback is left to the plain build";
#endif
  constexpr int64_t kBig = (int64_t{4} << 30) + 12345;
  struct statvfs space {};
  ASSERT_EQ(::statvfs(root.path().c_str(), &space), 0);
  const int64_t available = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
  if (available < 3 * kBig) {
    GTEST_SKIP() << "the big-file test needs " << 3 * kBig / (1 << 20) << " MB free, " << available / (1 << 20)
                 << " MB are";
  }
  nodes.reserve(2);
  Node& hub = Add("hub", 100);
  Node& big = Add("big", 500);
  Configure(hub, "node 2:5020/500@fidonet - -\n");
  Configure(big, "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port) + " -\n");
  // Sparse files: written as one byte at their end.
  auto sparse = [](const fs::path& path) {
    WriteFile(path, "");
    fs::resize_file(path, static_cast<uintmax_t>(kBig));
  };
  sparse(big.dir / "spool" / "up.iso");
  sparse(hub.dir / "spool" / "down.iso");
  WriteFile(big.dir / "outb" / "139c0064.flo", (big.dir / "spool" / "up.iso").string() + "\n");
  WriteFile(hub.dir / "outb" / "139c01f4.flo", (hub.dir / "spool" / "down.iso").string() + "\n");
  {
    Binkd server(hub.dir, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    auto caller = Poll(big, "2:5020/100");
    EXPECT_TRUE(caller->Wait(600)) << "the big transfer did not end";
    WaitFor(20, [&] { return LogOf(hub).find("done (from 2:5020/500") != std::string::npos; });
    server.Stop(SIGTERM);
  }
  // The received copies are not needed any more: their room goes back.
  fs::remove_all(hub.dir / "inbu");
  fs::remove_all(big.dir / "inbu");
  fs::remove_all(hub.dir / "inb");
  fs::remove_all(big.dir / "inb");
  const std::string hubLog = LogOf(hub);
  EXPECT_NE(hubLog.find("rcvd: up.iso (" + std::to_string(kBig) + ", "), std::string::npos) << hubLog;
  EXPECT_NE(hubLog.find("sent: "), std::string::npos) << hubLog;

  std::string output;
  ASSERT_EQ(RunOver({{hub.dir / "hub.log", hub.dir}, {big.dir / "big.log", big.dir}}, "", Today(), output), 0)
      << output;
  TestContext tc;
  CheckReports(hub, hubLog, tc.ctx.run);
  CheckReports(big, LogOf(big), tc.ctx.run);
  const auto files = Rows(hub.dir / "hub.stf", 'F');
  const std::string bigSize = SizeText(tc.ctx.run, kBig, 0);
  EXPECT_EQ(bigSize, "4,096M");
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const auto& f) { return f[2] == "up.iso" && f[3] == bigSize; }));
  EXPECT_TRUE(
      std::any_of(files.begin(), files.end(), [&](const auto& f) { return f[2] == "down.iso" && f[3] == bigSize; }));
}

// binkd runs a minute before midnight (under faketime) with a rate limit,
// so that a transfer crosses midnight while another session starts after
// it and ends first. A period of one day and the next count every session
// exactly once; the total report of both days has each day's header once.
TEST_F(BinkdFiguresTest, ASessionOverMidnightBelongsToTheDayItStarted) {
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed (libfaketime)";
  const HubAndCallers station = AddHubWithSlowAndLateCaller(2000 * 1024, 3000);
  Node& hub = station.hub;
  Node& slow = station.slow;
  Node& late = station.late;

  // Six fake seconds to the real one: the minute before midnight passes in
  // ten real seconds, the slow transfer (100 fake seconds) in about
  // seventeen.
  auto underFaketime = [](const Node& n, const std::vector<std::string>& args) {
    return BinkdUnderFaketime(n, {"-f", "@2026-06-30 23:59:00 x6"}, args);
  };
  {
    auto server = underFaketime(hub, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    auto slowCall = underFaketime(slow, {"-p", "-P", "2:5020/100", "slow.cfg"});
    // The late caller comes once the hub's clock passed midnight, while the
    // slow transfer still runs.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    auto lateCall = BinkdUnderFaketime(late, {"-f", "@2026-07-01 00:00:20"}, {"-p", "-P", "2:5020/100", "late.cfg"});
    EXPECT_TRUE(lateCall->Wait(30) && slowCall->Wait(60)) << "a caller did not end";
    WaitFor(20, [&] { return LogOf(hub).find("done (from 2:5020/601") != std::string::npos; });
    server->Stop(SIGTERM);
  }
  const std::string hubLog = LogOf(hub);
  ASSERT_NE(hubLog.find("30 Jun 23:59:"), std::string::npos) << hubLog;
  ASSERT_NE(hubLog.find("01 Jul 00:0"), std::string::npos) << hubLog;
  const LogFacts facts = ReadBinkdLog(hubLog);
  ASSERT_EQ(facts.sessions.size(), 2u) << hubLog;
  // The slow session started before midnight and ended after the late one.
  const std::size_t slowDone = hubLog.find("done (from 2:5020/601");
  const std::size_t lateDone = hubLog.find("done (from 2:5020/602");
  ASSERT_NE(slowDone, std::string::npos);
  ASSERT_NE(lateDone, std::string::npos);
  EXPECT_LT(lateDone, slowDone) << hubLog;

  const LocalDateTime today{2026, 7, 2, 4, 12, 0, 0, 0};
  std::map<std::string, std::vector<std::string>> addressesOfPeriod;
  std::map<std::string, std::vector<std::string>> daysOfPeriod;
  for (const std::string period : {"30/06", "01/07", "30/06-01/07"}) {
    std::string output;
    ASSERT_EQ(RunOver({{hub.dir / "hub.log", hub.dir}}, period, today, output), 0) << output;
    for (const auto& f : Rows(hub.dir / "hub.stt", 'S')) addressesOfPeriod[period].push_back(f[3]);
    for (const auto& f : Rows(hub.dir / "hub.stt", 'D')) daysOfPeriod[period].push_back(f[0].substr(0, 5));
    fs::remove(hub.dir / "hub.stt");
  }
  EXPECT_EQ(addressesOfPeriod["30/06"], std::vector<std::string>{"2:5020/601"});
  EXPECT_EQ(addressesOfPeriod["01/07"], std::vector<std::string>{"2:5020/602"});
  std::vector<std::string> both = addressesOfPeriod["30/06-01/07"];
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{"2:5020/601", "2:5020/602"}));
  const std::vector<std::string>& days = daysOfPeriod["30/06-01/07"];
  EXPECT_EQ(std::set<std::string>(days.begin(), days.end()).size(), days.size()) << "a day's header came twice";
  EXPECT_EQ(days.size(), 2u);
}

}  // namespace
}  // namespace qorva
