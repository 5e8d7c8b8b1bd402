// The whole run over a rotated binkd log: the reports over a family of
// rotated and compressed files equal, byte for byte, those over the same
// lines in one file, however the rotations cut the sessions; log
// maintenance touches only the live file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <ctime>
#include <map>
#include <sstream>

#include "app/driver.h"
#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::TestContext;
using test::WriteFile;

void WriteGzip(const fs::path& path, const std::string& bytes) {
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  gzclose(out);
}

void SetModified(const fs::path& path, int day, int minute) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = day;
  tm.tm_hour = 23;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

std::map<std::string, std::string> Reports(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) files[e.path().filename()] = ReadFile(e.path());
  return files;
}

class RotatedLogTest : public ::testing::Test {
 protected:
  RotatedLogTest() {
    test::InstallHomeFiles(home.path());
    std::istringstream in(ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs" / "binkd.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  }
  std::string Lines(std::size_t from, std::size_t to) const {
    std::string text;
    for (std::size_t i = from; i < std::min(to, lines.size()); ++i) text += lines[i];
    return text;
  }
  int Run(const std::string& config, const std::vector<std::string>& args = {"-q"}) {
    WriteFile(home.path() / "QORVA.ctl", config);
    TestContext tc;
    tc.platform.home = home.str();
    tc.ctx.run.args = args;
    const int code = RunQorva(tc.ctx);
    output = tc.Output();
    return code;
  }
  std::string Config(const std::string& log, const std::string& out) const {
    return "address 2:5020/9999\nstatistics total,summary,graphic,filelist,cps,sysop,mailer\nfilelist *.*\n"
           "period 01/12-15/12\noutput " + out + "\nlog " + log + "\n";
  }

  TempDir home;
  std::vector<std::string> lines;
  std::string output;
};

TEST_F(RotatedLogTest, ReportsOverTheFamilyEqualThoseOverOneLog) {
  const fs::path whole = home.path() / "whole";
  const fs::path family = home.path() / "family";
  fs::create_directories(whole / "out");
  WriteFile(whole / "binkd", Lines(0, lines.size()));
  ASSERT_EQ(Run(Config(whole.string() + "/binkd", whole.string() + "/out")), 0) << output;
  const auto expected = Reports(whole / "out");
  ASSERT_GE(expected.size(), 5u);

  // Weekly rotations at points that cut sessions in two, each way of
  // naming logrotate has; a copytruncate rotation repeats its copy's end.
  struct Cut {
    const char* title;
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> files;  // name, lines [from, to)
  } cuts[] = {
      {"numbered", {{"binkd.3.gz", {0, 23}}, {"binkd.2.gz", {23, 71}}, {"binkd.1", {71, 130}}, {"binkd", {130, 999}}}},
      {"dateext", {{"binkd-20261205.gz", {0, 50}}, {"binkd-20261211", {50, 101}}, {"binkd", {101, 999}}}},
      {"copytruncate overlap", {{"binkd.1", {0, 120}}, {"binkd", {97, 999}}}},
      {"nothing live yet", {{"binkd.2.gz", {0, 64}}, {"binkd.1", {64, 999}}}},
  };
  for (const Cut& cut : cuts) {
    fs::remove_all(family);
    fs::create_directories(family / "out");
    int minute = 0;
    for (const auto& [name, range] : cut.files) {
      const std::string text = Lines(range.first, range.second);
      if (name.size() > 3 && name.substr(name.size() - 3) == ".gz") {
        WriteGzip(family / name, text);
      } else {
        WriteFile(family / name, text);
      }
      SetModified(family / name, 12, ++minute);
    }
    ASSERT_EQ(Run(Config(family.string() + "/binkd rotated", family.string() + "/out")), 0) << output;
    EXPECT_EQ(Reports(family / "out"), expected) << cut.title;
  }
}

TEST_F(RotatedLogTest, MaintenanceActsOnTheLiveFileOnly) {
  const fs::path dir = home.path() / "logs";
  fs::create_directories(dir);
  WriteGzip(dir / "binkd.2.gz", Lines(0, 60));
  WriteFile(dir / "binkd.1", Lines(60, 120));
  WriteFile(dir / "binkd", Lines(120, 999));
  const std::string before1 = ReadFile(dir / "binkd.1");
  const std::string before2 = ReadFile(dir / "binkd.2.gz");
  ASSERT_EQ(Run(Config(dir.string() + "/binkd rotated,kill", dir.string())), 0) << output;
  EXPECT_FALSE(fs::exists(dir / "binkd"));
  EXPECT_EQ(ReadFile(dir / "binkd.1"), before1);
  EXPECT_EQ(ReadFile(dir / "binkd.2.gz"), before2);
  // Without the live file nothing is deleted.
  ASSERT_EQ(Run(Config(dir.string() + "/binkd rotated,kill", dir.string())), 0) << output;
  EXPECT_EQ(ReadFile(dir / "binkd.1"), before1);
  EXPECT_EQ(ReadFile(dir / "binkd.2.gz"), before2);
  // A family with no file at all is a missing log.
  ASSERT_EQ(Run(Config(home.str() + "none/binkd rotated", dir.string())), 3) << output;
  EXPECT_NE(output.find("[?] Log file not found: " + home.str() + "none/binkd\n"), std::string::npos) << output;
}

// Rotated members planted in a log directory another user can write to,
// while the program runs as root: a link to a root-only file, a hard link
// to one, another user's file. None is read, each is named in a warning,
// and the reports are those of the members that may be read; with the
// archive none of their sessions is stored. A link the sysop listed in
// QORVA_FOLLOW_LINKS and files of the live log's owner are read.
TEST_F(RotatedLogTest, PlantedMembersAreNamedAndNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files of another user";
  const fs::path plain = home.path() / "plain";
  fs::create_directories(plain / "out");
  WriteFile(plain / "binkd", Lines(60, lines.size()));
  ASSERT_EQ(Run(Config(plain.string() + "/binkd", plain.string() + "/out")), 0) << output;
  const auto expected = Reports(plain / "out");

  const fs::path dir = home.path() / "logs";
  const fs::path secret = home.path() / "secret";
  fs::create_directories(secret);
  fs::create_directories(dir / "out");
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  WriteFile(secret / "a", Lines(0, 60));
  WriteFile(secret / "b", Lines(0, 60));
  fs::permissions(secret / "a", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(secret / "b", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(secret / "a", dir / "binkd.2");
  fs::create_hard_link(secret / "b", dir / "binkd.3");
  WriteGzip(dir / "binkd.4.gz", Lines(0, 60));
  ASSERT_EQ(::chown((dir / "binkd.4.gz").c_str(), 65534, 65534), 0);
  WriteFile(dir / "binkd.1", Lines(60, 120));
  WriteFile(dir / "binkd", Lines(120, lines.size()));
  int minute = 0;
  for (const char* name : {"binkd.4.gz", "binkd.3", "binkd.2", "binkd.1", "binkd"}) SetModified(dir / name, 12, ++minute);
  const std::string log = dir.string() + "/binkd";
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "with the archive" : "from the logs");
    for (const auto& e : fs::directory_iterator(dir / "out")) fs::remove(e.path());
    const std::string extra = archive ? "archive " + home.str() + "binkd.db\n" : "";
    ASSERT_EQ(Run(Config(log + " rotated", dir.string() + "/out") + extra), 0) << output;
    EXPECT_TRUE(Reports(dir / "out") == expected);
    for (const std::string& told : {log + ".2 is a symbolic link", log + ".3 has other hard links",
                                    log + ".4.gz belongs to another user"}) {
      EXPECT_NE(output.find("[?] Rotated log " + told + ", not read\n"), std::string::npos) << output;
    }
  }

  // Allowed: the link listed by the sysop, files of the live log's owner.
  fs::remove(dir / "binkd.3");
  fs::remove(dir / "binkd.4.gz");
  for (const char* name : {"binkd", "binkd.1"}) ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
  for (const auto& e : fs::directory_iterator(dir / "out")) fs::remove(e.path());
  WriteFile(home.path() / "QORVA.ctl", Config(log + " rotated", dir.string() + "/out"));
  TestContext tc;
  tc.platform.home = home.str();
  tc.ctx.run.args = {"-q"};
  tc.ctx.run.followLinks = "/elsewhere:" + log + ".2";
  ASSERT_EQ(RunQorva(tc.ctx), 0) << tc.Output();
  EXPECT_EQ(tc.Output().find("Rotated log"), std::string::npos) << tc.Output();
  const fs::path whole = home.path() / "whole";
  fs::create_directories(whole / "out");
  WriteFile(whole / "binkd", Lines(0, lines.size()));
  ASSERT_EQ(Run(Config(whole.string() + "/binkd", whole.string() + "/out")), 0) << output;
  EXPECT_TRUE(Reports(dir / "out") == Reports(whole / "out"));

  // Just rotated, no live log yet: the copies of the directory's owner are
  // read.
  fs::remove(dir / "binkd");
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  TestContext rotated;
  rotated.platform.home = home.str();
  rotated.ctx.run.args = {"-q"};
  rotated.ctx.run.followLinks = log + ".2";
  ASSERT_EQ(RunQorva(rotated.ctx), 0) << rotated.Output();
  EXPECT_EQ(rotated.Output().find("Rotated log"), std::string::npos) << rotated.Output();
}

}  // namespace
}  // namespace qorva
