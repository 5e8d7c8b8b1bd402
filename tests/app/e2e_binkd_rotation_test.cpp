// A rotation in the middle of a real binkd session: the hub's log is
// renamed away while a file is being received (binkd opens its log for
// every line, so the session's first half stays in the renamed file and the
// rest goes to a new one). The program over the rotated family must report
// that session once, whole, exactly as over both halves in one file.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include "app/driver.h"
#include "support/binkd_harness.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using namespace test;  // the binkd harness and the file helpers

std::map<std::string, std::string> ReportFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".st") != std::string::npos)
      files[e.path().filename()] = ReadFile(e.path());
  return files;
}

class BinkdRotationTest : public ::testing::Test, public BinkdStation {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the rotation test is skipped";
    loglevel = 4;  // "receiving" lines tell that the transfer is under way
    shift = FixedDayShift();  // the logs' dates, and so "today", on a fixed day
  }

  // Runs the program with one section over `log` (a `log` line's words).
  std::string Run(const fs::path& home, const std::string& log, const fs::path& output) {
    WriteFile(home / "QORVA.ctl",
              "statistics total,filelist\nfilelist *.*\ntemplates " + (home / "tpl").string() +
                  "/\nlog " + log + "\noutput " + output.string() + "/\n");
    TestContext tc;
    tc.platform.now = StationToday();
    tc.platform.home = home.string() + "/";
    tc.ctx.run.args = {"-q"};
    EXPECT_EQ(RunQorva(tc.ctx), 0) << tc.Output();
    return tc.Output();
  }
};

TEST_F(BinkdRotationTest, SessionSplitByARotationIsOneSession) {
  nodes.reserve(2);
  Node& hub = Add("hub", 100);
  Node& n201 = Add("n201", 201);
  Configure(hub, "node 2:5020/201@fidonet - PW201\n");
  Configure(n201, "limit-rate all 40k *\nnode 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port) +
                      " PW201\n");
  Send(n201, 100, {{"big.zip", 200000}, {"small.pkt", 1500}});
  Send(hub, 201, {{"reply.txt", 900}});
  const fs::path live = hub.dir / "hub.log";
  {
    auto server = Start(hub, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    auto caller = Poll(n201, "2:5020/100");
    ASSERT_TRUE(WaitFor(15, [&] { return LogOf(hub).find("receiving big.zip") != std::string::npos; })) << LogOf(hub);
    // logrotate's rename, with `nocreate`: the next line makes a new log.
    fs::rename(live, hub.dir / "hub.log.1");
    EXPECT_TRUE(caller->Wait(30)) << "the session did not end";
    WaitFor(10, [&] { return fs::exists(live) && ReadFile(live).find("done (from 2:5020/201") != std::string::npos; });
    server->Stop(SIGTERM);
  }
  const std::string first = ReadFile(hub.dir / "hub.log.1");
  const std::string second = ReadFile(live);
  ASSERT_NE(first.find("incoming from"), std::string::npos) << first;
  ASSERT_NE(second.find("rcvd: big.zip (200000, "), std::string::npos) << second;
  ASSERT_NE(second.find("done (from 2:5020/201"), std::string::npos) << second;

  TempDir home;
  InstallHomeFiles(home.path());
  fs::create_directory(home.path() / "tpl");
  WriteFile(home.path() / "tpl" / "StT.Tpl", "%body\nS|@Direction|@IsSuccess|@Address|@Received|@Sent\n%end\n");
  WriteFile(home.path() / "tpl" / "StF.Tpl", "%body\nF|@Address|@Direction|@Name|@Size\n%end\n");
  // Both halves in one file: what the family must come out as.
  const fs::path joined = home.path() / "joined";
  fs::create_directories(joined);
  WriteFile(joined / "hub.log", first + second);
  Run(home.path(), (joined / "hub.log").string(), joined);
  const auto expected = ReportFiles(joined);
  const fs::path family = home.path() / "family";
  fs::create_directories(family);
  Run(home.path(), live.string() + " rotated", family);
  EXPECT_EQ(ReportFiles(family), expected);

  // One incoming session from 2:5020/201 with both files received.
  const auto sessions = Rows(family / "hub.stt", 'S');
  ASSERT_EQ(sessions.size(), 1u) << ReadFile(family / "hub.stt");
  EXPECT_EQ(sessions[0][0], "i");
  EXPECT_EQ(sessions[0][2], "2:5020/201");
  const auto files = Rows(family / "hub.stf", 'F');
  std::map<std::string, std::string> received;
  for (const auto& f : files) received[f[2]] = f[3];
  EXPECT_EQ(received.count("big.zip"), 1u) << ReadFile(family / "hub.stf");
  EXPECT_EQ(received.count("small.pkt"), 1u) << ReadFile(family / "hub.stf");
}

}  // namespace
}  // namespace qorva
