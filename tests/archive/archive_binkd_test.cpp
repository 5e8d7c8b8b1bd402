// A real binkd hub's log read into an archive over two runs, between which
// more sessions (some at the same time) were logged: the reports from the
// archive equal those from the whole log, after each run.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "archive/archive_test_support.h"
#include "support/binkd_harness.h"

namespace qorva {
namespace {

using namespace qorva::test;

class ArchiveBinkd : public ::testing::Test, public BinkdStation {
 protected:
  void SetUp() override {
    if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << "): the live binkd test is skipped";
    loglevel = 4;
  }
};

TEST_F(ArchiveBinkd, ReportsFromTheArchiveEqualThoseFromTheLogAcrossRuns) {
  nodes.reserve(5);
  Node& hub = Add("hub", 100);
  Node& n201 = Add("n201", 201);
  Node& n202 = Add("n202", 202);
  Node& n203 = Add("n203", 203);
  Node& n204 = Add("n204", 204);
  const std::string hubAddress = "2:5020/100";
  Configure(hub, "node 2:5020/201@fidonet - PW201\nnode 2:5020/202@fidonet - -\n"
                 "node 2:5020/203@fidonet - -\nnode 2:5020/204@fidonet - PW204\n");
  const std::string toHub = "node 2:5020/100@fidonet 127.0.0.1:" + std::to_string(hub.port);
  Configure(n201, toHub + " PW201\n");
  Configure(n202, toHub + " -\n");
  Configure(n203, toHub + " -\n");
  Configure(n204, toHub + " PW204\n");
  Send(n201, 100, {{"upload.zip", 3072}});
  Send(hub, 201, {{"welcome.txt", 1200}});
  Send(n202, 100, {{"files202.zip", 5000}});
  Send(n203, 100, {{"n203.pkt", 2600}});
  Send(n204, 100, {{"n204.zip", 1 << 20}});
  Send(hub, 204, {{"back204.pkt", 900}});

  // binkd writes today's date: the runs take today as it is.
  const std::time_t clock = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&clock, &local);
  const LocalDateTime today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                            local.tm_hour, local.tm_min, local.tm_sec, 0};
  ArchiveStation station;
  station.now = today;
  station.Configure(true);
  Binkd server(hub.dir, {"-s", "hub.cfg"});
  ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
  RunToEnd(n201, hubAddress);
  RunToEnd(n202, hubAddress);
  // The first run reads the hub's log as it is now, the hub still running.
  std::string first = LogOf(hub);
  WriteFile(station.Log(), first);
  ASSERT_EQ(station.Run(), 0);
  ExpectSameReports(station.Reports(), test::ReportsOf(first, &today), "first run");

  {
    auto a = Poll(n203, hubAddress);
    auto b = Poll(n204, hubAddress);
    EXPECT_TRUE(a->Wait(30) && b->Wait(30)) << "the callers at once did not end";
  }
  ASSERT_TRUE(WaitFor(10, [&] {
    const std::string log = LogOf(hub);
    return log.find("done (from 2:5020/203") != std::string::npos && log.find("done (from 2:5020/204") != std::string::npos;
  })) << LogOf(hub);
  const std::string whole = LogOf(hub);
  ASSERT_EQ(whole.compare(0, first.size(), first), 0);
  {
    std::ofstream append(station.Log(), std::ios::app | std::ios::binary);
    append << whole.substr(first.size());
  }
  station.ClearReports();
  ASSERT_EQ(station.Run(), 0);
  ExpectSameReports(station.Reports(), test::ReportsOf(whole, &today), "second run");
}

}  // namespace
}  // namespace qorva
