// The whole run over the demo station's three logs (BinkD, T-Mail and the
// GPM family), as a sysop sets it up: one section per log with its own
// report directory, then the same logs combined in multiline mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "app/driver.h"
#include "post/post_fixture.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::InstallHomeFiles;
using test::ReadFile;
using test::TempDir;
using test::TestContext;

const char* const kLogs[] = {"binkd", "t-mail", "gpm"};

class StationTest : public ::testing::Test {
 protected:
  StationTest() {
    InstallHomeFiles(home.path());
    const fs::path samples = fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs";
    for (const char* log : kLogs) {
      fs::copy_file(samples / (std::string(log) + ".log"), home.path() / (std::string(log) + ".log"));
      fs::create_directory(home.path() / log);
    }
  }

  // Global lines, then section n + 1 for log n with the report directory
  // named after the log.
  void Configure(const std::string& statistics) {
    std::string text = "selflog " + home.str() + "self.log normal\nstatistics " + statistics + "\n";
    for (int n = 0; n < 3; ++n) {
      const std::string section = "[" + std::to_string(n + 1) + "] ";
      text += section + "log " + home.str() + kLogs[n] + ".log\n";
      text += section + "output " + home.str() + kLogs[n] + "\n";
    }
    test::WriteFile(home.path() / "QORVA.ctl", text);
  }

  int Run(TestContext& tc) {
    tc.platform.home = home.str();
    return RunQorva(tc.ctx);
  }

  // The session lines of a total report, in the order written.
  static std::vector<std::string> SessionLines(const fs::path& report) {
    static const std::regex kSession("^\xFA?\\d\\d:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d .*");
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(report));
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, kSession)) lines.push_back(line);
    return lines;
  }

  static std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir home;
};

TEST_F(StationTest, EachSectionReportsItsOwnLogAndMultilineCombinesThem) {
  Configure("total,summary");
  TestContext separate;
  ASSERT_EQ(Run(separate), 0) << separate.Output();
  std::vector<std::string> all;
  for (const char* log : kLogs) {
    const fs::path dir = home.path() / log;
    EXPECT_EQ(Files(dir), (std::vector<std::string>{std::string(log) + ".sta", std::string(log) + ".stt"}))
        << log;
    const std::vector<std::string> lines = SessionLines(dir / (std::string(log) + ".stt"));
    EXPECT_FALSE(lines.empty()) << log;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  const std::string out = separate.Output();
  EXPECT_NE(out.find("[*] Processed: 10,"), std::string::npos) << out;
  EXPECT_NE(out.find("[*] Processed: 146,"), std::string::npos) << out;
  EXPECT_NE(out.find("[*] Processed: 8,"), std::string::npos) << out;
  const std::string log = ReadFile(home.path() / "self.log");
  const std::size_t one = log.find("[1] Processing: " + home.str() + "binkd.log");
  const std::size_t two = log.find("[2] Processing: " + home.str() + "t-mail.log");
  const std::size_t three = log.find("[3] Processing: " + home.str() + "gpm.log");
  ASSERT_NE(three, std::string::npos) << log;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);

  // The same logs in one run of reports: every session of the three
  // reports, in section order, and nothing else; the reports are named
  // after the station and lie in the first section's directory.
  for (const char* name : kLogs)
    for (const std::string& file : Files(home.path() / name)) fs::remove(home.path() / name / file);
  Configure("total,summary,multiline");
  TestContext combined;
  ASSERT_EQ(Run(combined), 0) << combined.Output();
  EXPECT_EQ(Files(home.path() / "binkd"), (std::vector<std::string>{"Station.Sta", "Station.Stt"}));
  EXPECT_TRUE(Files(home.path() / "t-mail").empty());
  EXPECT_TRUE(Files(home.path() / "gpm").empty());
  EXPECT_EQ(SessionLines(home.path() / "binkd" / "Station.Stt"), all);
  EXPECT_EQ(combined.ctx.run.sectionsProcessed, 3);
}

// The station posts: sections 1 and 3 to an echo area, section 2 as
// netmail, each into a packet of its own (the fake clock gives every section
// the same first packet name; a later section takes the next free one), then
// raises a flag.
TEST_F(StationTest, PostingStationPutsEverySectionIntoAPacketOfItsOwnAndRaisesAFlag) {
  fs::create_directory(home.path() / "outbound");
  Configure("total,summary");
  std::string text = ReadFile(home.path() / "QORVA.ctl");
  text += "[2] area NETMAIL pvt\narea qorva.stat\nareapath " + home.str() + "outbound\n"
          "frompkt 2:5020/9999\ntopkt 2:5020/1 Pa55word\npostfiles 64 total+summary\nkill total\n"
          "flag " + home.str() + "outbound/qorva.flg\n";
  test::WriteFile(home.path() / "QORVA.ctl", text);
  TestContext run;
  ASSERT_EQ(Run(run), 0) << run.Output();

  const std::vector<std::string> outbound = Files(home.path() / "outbound");
  ASSERT_EQ(outbound, (std::vector<std::string>{test::kFirstPacketName, "3d78ee74.PKT", "3d78ee75.PKT", "qorva.flg"}));
  test::Packet packet;
  for (int n = 0; n < 3; ++n) {
    const std::string bytes = ReadFile(home.path() / "outbound" / outbound[static_cast<std::size_t>(n)]);
    EXPECT_EQ(bytes.substr(26, 8), "Pa55word");
    const test::Packet one = test::ParsePacket(bytes);
    ASSERT_TRUE(one.wellFormed);
    ASSERT_EQ(one.messages.size(), 1u);
    packet.messages.push_back(one.messages[0]);
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(kLogs[n]);
    const std::string& message = packet.messages[static_cast<std::size_t>(n)].text;
    EXPECT_EQ(message.rfind(n == 1 ? "\x01INTL 2:5020/1 2:5020/9999\r" : "AREA:QORVA.STAT\r", 0), 0u);
    // The total report's sessions, then the summary, in one message; the
    // total report was deleted after posting.
    const fs::path body = home.path() / "body.txt";
    std::string lines = message;
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    test::WriteFile(body, lines);
    EXPECT_FALSE(SessionLines(body).empty());
    EXPECT_EQ(Files(home.path() / kLogs[n]), std::vector<std::string>{std::string(kLogs[n]) + ".sta"});
    const std::string summary = ReadFile(home.path() / kLogs[n] / (std::string(kLogs[n]) + ".sta"));
    std::string summaryText = summary;
    std::replace(summaryText.begin(), summaryText.end(), '\n', '\r');
    EXPECT_NE(message.find(summaryText), std::string::npos);
    EXPECT_EQ(summary.find("Pa55word"), std::string::npos);
  }
  // Every message has a MSGID of its own, although the sections share the clock.
  std::set<std::string> msgids;
  for (const test::PackedMessage& m : packet.messages)
    for (const std::string& line : m.Lines())
      if (line.rfind("\x01MSGID: ", 0) == 0) msgids.insert(line);
  EXPECT_EQ(msgids.size(), 3u);
  EXPECT_EQ(run.Output().find("Pa55word"), std::string::npos);
  const std::string log = ReadFile(home.path() / "self.log");
  EXPECT_EQ(log.find("Pa55word"), std::string::npos);
  EXPECT_NE(log.find("Creating flag " + home.str() + "outbound/qorva.flg"), std::string::npos) << log;
}

}  // namespace
}  // namespace qorva
