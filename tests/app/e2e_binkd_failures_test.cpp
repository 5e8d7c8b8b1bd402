// Real binkd nodes fail in the ways a sysop meets most: a wrong password, a
// refused connection and a hub that is busy (its maxservers reached). Every
// failed session in the reports carries the reason binkd logged (the hub's
// side of the busy call, turned away before the caller said who it was, is
// no session: it has neither address nor length), and a link
// configured in the hub's binkd configuration that never called is listed
// as silent, read from that very configuration.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "app/driver.h"
#include "support/binkd_harness.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST(BinkdFailures, EachFailedSessionHasTheReasonBinkdLoggedAndASilentLinkIsListed) {
  if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the live binkd test is skipped";
  BinkdStation station;
  station.shift = FixedDayShift();  // the logs' dates, and so "today", on a fixed day
  station.nodes.reserve(5);
  Node& hub = station.Add("hub", 100);
  Node& n201 = station.Add("n201", 201);  // calls well; then a node whose port is closed
  Node& n203 = station.Add("n203", 203);  // wrong password
  Node& n205 = station.Add("n205", 205);  // finds the hub busy
  Node& n207 = station.Add("n207", 207);  // keeps the hub's one server busy
  const int closedPort = FreePort();
  // 2:5020/250 is a link of the hub that never calls.
  station.Configure(hub, "maxservers 1\nnode 2:5020/201@fidonet - PW201\nnode 2:5020/203@fidonet - PW203\n"
                         "node 2:5020/205@fidonet - -\nnode 2:5020/207@fidonet - -\nnode 5020/250 - -\n");
  const std::string toHub = "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port);
  station.Configure(n201, toHub + " PW201\nnode 2:5020/299@fidonet 127.0.0.1:" + std::to_string(closedPort) + " -\n");
  station.Configure(n203, toHub + " WRONG\n");
  station.Configure(n205, toHub + " -\n");
  station.Configure(n207, "limit-rate all 20k *\n" + toHub + " -\n");
  station.Send(n201, 100, {{"hello.zip", 2000}});
  station.Send(n203, 100, {{"never.zip", 700}});
  station.Send(n205, 100, {{"later.pkt", 900}});
  station.Send(n207, 100, {{"slow.zip", 120000}});

  {
    auto server = station.Start(hub, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    station.RunToEnd(n201, "2:5020/100");
    station.RunToEnd(n203, "2:5020/100");
    station.RunToEnd(n201, "2:5020/299");  // nothing listens there
    {
      auto slow = station.Poll(n207, "2:5020/100");
      ASSERT_TRUE(WaitFor(15, [&] { return station.LogOf(n207).find("slow.zip") != std::string::npos; }))
          << station.LogOf(n207);
      station.RunToEnd(n205, "2:5020/100");
      EXPECT_TRUE(slow->Wait(30)) << "the slow caller did not end";
    }
    WaitFor(10, [&] { return station.LogOf(hub).find("done (from 2:5020/207") != std::string::npos; });
    server->Stop(SIGTERM);
  }
  // What the scenario must have made binkd log.
  ASSERT_NE(station.LogOf(n201).find("failed: Connection refused"), std::string::npos) << station.LogOf(n201);
  ASSERT_NE(station.LogOf(n203).find("Bad password"), std::string::npos) << station.LogOf(n203);
  ASSERT_NE(station.LogOf(hub).find("incorrect password"), std::string::npos) << station.LogOf(hub);
  ASSERT_NE(station.LogOf(n205).find("got M_BSY"), std::string::npos) << station.LogOf(n205);

  // The program over every node's log, each section expecting the links of
  // its own binkd configuration.
  TempDir home;
  InstallHomeFiles(home.path());
  const fs::path templates = home.path() / "tpl";
  fs::create_directory(templates);
  WriteFile(templates / "StT.Tpl", "%body\nS|@Address|@IsSuccess\n%end\n");
  WriteFile(templates / "StR.Tpl", "%body\nR|@Address|@Reason|@Count\n%print\nT|@TFailed|@TSessions\n%end\n");
  WriteFile(templates / "StL.Tpl", "%body\nL|@Address|@Status\n%end\n");
  std::string ctl = "selflog " + home.str() + "self.log normal\nstatistics total,failures,silent\n"
                    "templates " + templates.string() + "/\n";
  for (std::size_t i = 0; i < station.nodes.size(); ++i) {
    const Node& n = station.nodes[i];
    const std::string section = "[" + std::to_string(i + 1) + "] ";
    ctl += section + "log " + (n.dir / (n.name + ".log")).string() + "\n";
    ctl += section + "output " + n.dir.string() + "/\n";
    ctl += section + "binkdconfig " + (n.dir / (n.name + ".cfg")).string() + "\n";
  }
  WriteFile(home.path() / "QORVA.ctl", ctl);
  TestContext tc;
  tc.platform.now = station.StationToday();
  tc.platform.home = home.str();
  ASSERT_EQ(RunQorva(tc.ctx), 0) << tc.Output();

  // Every failed session that binkd logged is counted, under a named reason.
  std::map<std::string, std::multiset<std::string>> reasons;  // node name: "address|reason" per failure
  for (const Node& n : station.nodes) {
    SCOPED_TRACE(n.name);
    const LogFacts facts = ReadBinkdLog(station.LogOf(n));
    // A connection turned away before the remote said who it was ("done
    // (?, failed") is a failed session too, within a second or not.
    int failed = 0;
    for (const Session& s : facts.sessions) failed += s.success ? 0 : 1;
    const auto totals = Rows(n.dir / (n.name + ".str"), 'T');
    if (failed == 0) {
      EXPECT_TRUE(totals.empty() || totals[0][0] == "0");
      continue;
    }
    ASSERT_EQ(totals.size(), 1u) << station.LogOf(n);
    EXPECT_EQ(totals[0][0], std::to_string(failed)) << station.LogOf(n);
    for (const auto& r : Rows(n.dir / (n.name + ".str"), 'R')) {
      EXPECT_NE(r[1].substr(0, 5), "other") << station.LogOf(n);
      for (int k = 0; k < std::stoi(r[2]); ++k) reasons[n.name].insert(r[0] + "|" + r[1]);
    }
  }
  // The reasons binkd gave on each side.
  EXPECT_EQ(reasons["n203"], (std::multiset<std::string>{"2:5020/100|wrong password"}));
  EXPECT_EQ(reasons["n201"], (std::multiset<std::string>{"2:5020/299|connection refused"}));
  EXPECT_EQ(reasons["n205"], (std::multiset<std::string>{"2:5020/100|remote busy"}));
  // The hub turned 205 away ("too many servers") before it said who it was.
  EXPECT_EQ(reasons["hub"], (std::multiset<std::string>{"2:5020/203|wrong password", "No address|remote busy"}))
      << station.LogOf(hub);

  // The hub's silent links: 250 never called, 203 called but never
  // succeeded, 205 was turned away before it could say who it was; 201 and
  // 207 called well.
  std::set<std::string> silent;
  for (const auto& l : Rows(hub.dir / "hub.stl", 'L')) silent.insert(l[0] + "|" + l[1]);
  EXPECT_EQ(silent, (std::set<std::string>{"2:5020/203|no successful session", "2:5020/205|no session",
                                           "2:5020/250|no session"}));
  std::set<std::string> silentOf201;
  for (const auto& l : Rows(n201.dir / "n201.stl", 'L')) silentOf201.insert(l[0] + "|" + l[1]);
  EXPECT_EQ(silentOf201, (std::set<std::string>{"2:5020/299|no successful session"}));
}

}  // namespace
}  // namespace qorva
