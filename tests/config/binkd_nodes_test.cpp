// The expected links: binkd's `node` lines through its includes, and the
// `links` setting, with the new `statistics`, `kill` and `postfiles` words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/binkd_nodes.h"
#include "config_fixture.h"

namespace qorva::test {
namespace {

namespace fs = std::filesystem;

// The point is written even when it is zero, so a plain node reads "2:463/68.0" in the expected
// lists and can't be confused with one of its points.
std::vector<std::string> Texts(const std::vector<FtnAddress>& addresses) {
  std::vector<std::string> out;
  for (const FtnAddress& a : addresses) {
    out.push_back(std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
                  std::to_string(a.point));
  }
  return out;
}

TEST_F(ConfigTest, BinkdNodeLinesThroughIncludesAndTheLinksSettingAreExpected) {
  TempDir binkd;
  fs::create_directory(binkd.path() / "conf.d");
  WriteFile(binkd.path() / "binkd.cfg",
            "# binkd.cfg\r\n"
            "domain fidonet /var/spool/outb 2\r\n"
            "Address 2:5020/9999@fidonet 2:5020/9999.1@fidonet\r\n"
            "node 2:5020/1@fidonet hub.example:24554 Secret i\r\n"
            "NODE 5020/118 -nr kitezh.example -   # no zone: binkd's own\r\n"
            "  node\t2:5020/9999.7@fidonet - -\r\n"
            "#node 2:5020/666 - -\r\n"
            "nodes-are-not-this 2:5020/667\r\n"
            "include conf.d/more.inc\r\n"
            "include binkd.cfg\r\n"           // a loop: the file is not read again
            "include conf.d/more.inc\r\n");  // nor is a file included twice
  WriteFile(binkd.path() / "conf.d" / "more.inc", "node 2:463/68 * -\nnode 2:5020/1 - -\n");
  ASSERT_EQ(Compile("binkdconfig " + (binkd.path() / "binkd.cfg").string() +
                    "\nlinks 1:2/3 2:5020/118\nlinks 3:4/5, nonsense\n"
                    "statistics silent,failures,html\nkill failures\narea echo\nfrompkt 2:5020/1\n"
                    "postfiles 12 silent,failures\n"),
            "");
  ASSERT_EQ(Evaluate(255), 0);
  const SectionSettings& s = settings();
  EXPECT_TRUE(s.statistics.silent);
  EXPECT_TRUE(s.statistics.failures);
  EXPECT_TRUE(s.html);
  EXPECT_TRUE(s.kill.failures);
  EXPECT_EQ(s.postingList[0].kind, kReportSilent);
  EXPECT_EQ(s.postingList[1].kind, kReportFailures);

  const ExpectedLinks links = ReadExpectedLinks(ctx.config);
  EXPECT_EQ(links.failure, "");
  EXPECT_TRUE(links.warnings.empty());
  EXPECT_EQ(Texts(links.addresses),
            (std::vector<std::string>{"1:2/3.0", "2:463/68.0", "2:5020/1.0", "2:5020/118.0", "2:5020/9999.7",
                                      "3:4/5.0"}));
  EXPECT_EQ(links.badWords, std::vector<std::string>{"nonsense"});
}

// A tree of includes without a loop, each file including the next ones
// many times, is read in time linear in its files: each file once. More
// files than the bound are not read, and a warning names where it stopped;
// includes nested too deep are a failure that names the file.
TEST_F(ConfigTest, BinkdIncludeTreesAreReadOnceEachAndBounded) {
  TempDir binkd;
  auto tree = [&](int files, int times) {
    for (int i = 0; i < files; ++i) {
      std::string text = "node 2:5020/" + std::to_string(i + 1) + " - -\n";
      for (int t = 0; t < times && i + 1 < files; ++t) text += "include f" + std::to_string(i + 1) + ".cfg\n";
      WriteFile(binkd.path() / ("f" + std::to_string(i) + ".cfg"), text);
    }
  };
  ASSERT_EQ(Compile("binkdconfig " + binkd.str() + "f0.cfg\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  // Eight files each including the next twelve times: 12^7 reads without
  // the rule.
  tree(8, 12);
  ExpectedLinks links = ReadExpectedLinks(ctx.config);
  EXPECT_EQ(links.failure, "");
  EXPECT_EQ(links.addresses.size(), 8u);
  EXPECT_TRUE(links.warnings.empty());
  // Too deep.
  tree(10, 1);
  links = ReadExpectedLinks(ctx.config);
  EXPECT_EQ(links.failure, "includes more than 8 deep at " + binkd.str() + "f8.cfg");
  // Too many files: one file including many others.
  std::string text;
  for (int i = 1; i <= kMaxBinkdFiles + 5; ++i) {
    WriteFile(binkd.path() / ("f" + std::to_string(i) + ".cfg"), "node 1:1/" + std::to_string(i) + " - -\n");
    text += "include f" + std::to_string(i) + ".cfg\n";
  }
  WriteFile(binkd.path() / "f0.cfg", text);
  links = ReadExpectedLinks(ctx.config);
  EXPECT_EQ(links.failure, "");
  EXPECT_EQ(links.addresses.size(), static_cast<std::size_t>(kMaxBinkdFiles - 1));
  EXPECT_EQ(links.warnings, std::vector<std::string>{"more than " + std::to_string(kMaxBinkdFiles) + " files or " +
                                                     std::to_string(kMaxBinkdLines) + " lines, not read: " +
                                                     binkd.str() + "f" + std::to_string(kMaxBinkdFiles) + ".cfg"});
}

// A `links` line longer than a setting's 255 characters is split between
// addresses, with a warning: no address is cut (2:5030/12345 never becomes
// 2:5030/12), and the lines after it are read as before.
TEST_F(ConfigTest, AnOverlongLinksLineIsSplitBetweenAddresses) {
  std::string line = "[1] links";
  std::vector<std::string> expected;
  for (int i = 0; static_cast<int>(line.size()) < 600; ++i) {
    const std::string address = "2:5030/" + std::to_string(12345 + i);
    line += (i % 3 == 2 ? ", " : " ") + address;
    expected.push_back(address + ".0");
  }
  ASSERT_EQ(Compile("statistics silent\n" + line + " ; comment\n[1] links 1:2/3\n"), "");
  EXPECT_NE(tc.Output().find("[?] Line 2 of " + home.str() + "QORVA.ctl: links longer than 255 characters, read as 3 lines\n"),
            std::string::npos) << tc.Output();
  ASSERT_EQ(Evaluate(1), 0);
  const ExpectedLinks links = ReadExpectedLinks(ctx.config);
  EXPECT_TRUE(links.badWords.empty()) << links.badWords.front();
  expected.insert(expected.begin(), "1:2/3.0");
  EXPECT_EQ(Texts(links.addresses), expected);
}

TEST_F(ConfigTest, AMissingBinkdConfigurationIsSaid) {
  ASSERT_EQ(Compile("binkdconfig /nonexistent/binkd.cfg\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  const ExpectedLinks links = ReadExpectedLinks(ctx.config);
  EXPECT_EQ(links.failure, "can't open /nonexistent/binkd.cfg");
  EXPECT_TRUE(links.addresses.empty());
}

}  // namespace
}  // namespace qorva::test
