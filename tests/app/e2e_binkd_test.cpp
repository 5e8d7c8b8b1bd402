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

#include "app/driver.h"
#include "reports/report_columns.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"
#include "support/binkd_harness.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace test;  // the binkd harness and the file helpers

class BinkdLiveTest : public ::testing::TestWithParam<int>, public BinkdStation {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the live binkd test is skipped";
    loglevel = GetParam();
    shift = FixedDayShift();  // the logs' dates, and so "today", on a fixed day
  }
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
    auto server = Start(hub, {"-s", "hub.cfg"});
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
    server->Stop(SIGTERM);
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
  tc.platform.now = StationToday();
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
