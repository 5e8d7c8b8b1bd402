// A real binkd hub over New Year (under faketime): a slow transfer begins on
// New Year's Eve, the log is rotated after midnight while it runs, and
// another session comes and goes on New Year's Day. On 1 and 2 January,
// for every period, the reports over the rotated family are the reports over
// both files joined into one, and each holds exactly the sessions begun on
// the period's days: the night after, the transfer's tail is no session of
// its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/driver.h"
#include "support/binkd_harness.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using namespace test;  // the binkd harness and the file helpers

// Runs the program over `log` (a `log` line's words) with the period
// (empty: none) on `today`; the report files it wrote into `output`.
std::map<std::string, std::string> NewYearReports(const std::string& log, const fs::path& output, const std::string& period,
                                           const LocalDateTime& today) {
  TempDir home;
  InstallHomeFiles(home.path());
  WriteFile(home.path() / "StT.Tpl", "%body\nS|@Address|@Received\n%end\n");
  fs::remove_all(output);
  fs::create_directories(output);
  std::string ctl = "statistics total,summary,filelist,graphic,html\nfilelist *.*\nlog " + log + "\noutput " +
                    output.string() + "/\n";
  if (!period.empty()) ctl += "period " + period + "\n";
  WriteFile(home.path() / "QORVA.ctl", ctl);
  TestContext tc;
  tc.platform.now = today;
  tc.platform.home = home.str();
  EXPECT_EQ(RunQorva(tc.ctx), 0) << tc.Output();
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(output)) files[e.path().filename().string()] = ReadFile(e.path());
  return files;
}

// The addresses of the "S|address|received" rows of a total report.
std::set<std::string> TotalAddresses(const std::string& report) {
  std::set<std::string> addresses;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("S|", 0) == 0) addresses.insert(line.substr(2, line.find('|', 2) - 2));
  }
  return addresses;
}

class BinkdNewYearTest : public ::testing::Test, public BinkdStation {};

TEST_F(BinkdNewYearTest, PeriodsAroundNewYearOverARotatedLog) {
  if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (" << kBinkd << ")";
  if (FaketimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed (libfaketime)";
  loglevel = 4;  // "receiving" lines tell that the transfer is under way
  const HubAndCallers station = AddHubWithSlowAndLateCaller(2000 * 1024, 3000);
  const Node& hub = station.hub;
  // The hub and the slow caller start a minute before midnight, six fake
  // seconds to the real one: the minute passes in ten real seconds, the slow
  // transfer (100 fake seconds) in about seventeen.
  const std::vector<std::string> newYearsEve = {"-f", "@2026-12-31 23:59:00 x6"};
  const fs::path live = hub.dir / "hub.log";
  {
    auto server = BinkdUnderFaketime(hub, newYearsEve, {"-s", "hub.cfg"});
    ASSERT_TRUE(WaitFor(10, [&] { return Listening(hub.port); })) << "the hub does not listen";
    auto slowCall = BinkdUnderFaketime(station.slow, newYearsEve, {"-p", "-P", "2:5020/100", "slow.cfg"});
    ASSERT_TRUE(WaitFor(15, [&] { return LogOf(hub).find("receiving slow.zip") != std::string::npos; })) << LogOf(hub);
    // Past midnight on the hub's clock: logrotate renames the log (with
    // `nocreate`: binkd's next line makes a new one), then a second caller
    // comes while the slow transfer still runs.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    fs::rename(live, hub.dir / "hub.log.1");
    auto lateCall =
        BinkdUnderFaketime(station.late, {"-f", "@2027-01-01 00:00:20"}, {"-p", "-P", "2:5020/100", "late.cfg"});
    EXPECT_TRUE(lateCall->Wait(30) && slowCall->Wait(60)) << "a caller did not end";
    WaitFor(20, [&] { return fs::exists(live) && ReadFile(live).find("done (from 2:5020/601") != std::string::npos; });
    server->Stop(SIGTERM);
  }
  const std::string first = ReadFile(hub.dir / "hub.log.1");
  const std::string second = ReadFile(live);
  ASSERT_NE(first.find("31 Dec 23:59:"), std::string::npos) << first;
  ASSERT_NE(first.find("receiving slow.zip"), std::string::npos) << first;
  ASSERT_NE(second.find("01 Jan 00:0"), std::string::npos) << second;
  ASSERT_NE(second.find("done (from 2:5020/601"), std::string::npos) << second;
  ASSERT_NE(second.find("done (from 2:5020/602"), std::string::npos) << second;

  TempDir work;
  const fs::path joined = work.path() / "joined";
  fs::create_directories(joined);
  WriteFile(joined / "hub.log", first + second);
  const std::set<std::string> eve{"2:5020/601"}, day{"2:5020/602"}, both{"2:5020/601", "2:5020/602"}, none;
  struct Case {
    LocalDateTime today;
    const char* period;
    std::set<std::string> sessions;
  } cases[] = {
      {{2027, 1, 1, 5, 6, 0, 0, 0}, "1", eve},
      {{2027, 1, 1, 5, 6, 0, 0, 0}, "0", day},
      {{2027, 1, 1, 5, 6, 0, 0, 0}, "31/12-01/01", both},
      {{2027, 1, 1, 5, 6, 0, 0, 0}, "", both},
      {{2027, 1, 1, 5, 6, 0, 0, 0}, "5-5", eve},
      // The night after: the transfer's tail in the new file belongs to the
      // session begun on New Year's Eve.
      {{2027, 1, 2, 6, 6, 0, 0, 0}, "1", day},
      {{2027, 1, 2, 6, 6, 0, 0, 0}, "0", none},
      {{2027, 1, 2, 6, 6, 0, 0, 0}, "5-5", both},
      {{2027, 1, 2, 6, 6, 0, 0, 0}, "", both},
  };
  for (const Case& c : cases) {
    const std::string when = std::to_string(c.today.day) + " January, period " + (*c.period ? c.period : "none");
    const auto family = NewYearReports(live.string() + " rotated", work.path() / "family", c.period, c.today);
    const auto one = NewYearReports((joined / "hub.log").string(), work.path() / "one", c.period, c.today);
    EXPECT_EQ(family, one) << when;
    const auto total = family.find("hub.stt");
    if (c.sessions.empty()) {
      EXPECT_TRUE(total == family.end() || TotalAddresses(total->second).empty()) << when;
      continue;
    }
    ASSERT_NE(total, family.end()) << when;
    EXPECT_EQ(TotalAddresses(total->second), c.sessions) << when << "\n" << total->second;
  }
}

}  // namespace
}  // namespace qorva
