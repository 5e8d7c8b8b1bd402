#include <gtest/gtest.h>

#include <filesystem>

#include "app/driver.h"
#include "core/text.h"
#include "house/directory_list.h"
#include "house/download_counters.h"
#include "house/house_fixture.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::HouseFixture;
using test::InstallHomeFiles;
using test::ReadFile;
using test::TempDir;
using test::TestContext;
using test::WriteFile;

TEST(DirectoryList, ReadsPlainRequestTreeAndAliasLinesAndWalksALinkLoopOnce) {
  HouseFixture fx;
  for (const char* d : {"plain", "freq", "tree/a/deep", "tree/b", "tree/.hidden", "alias"})
    fs::create_directories(fx.Path(d));
  // A link back up the tree, and the list naming the tree twice.
  fs::create_directory_symlink(fx.Path("tree"), fx.Path("tree/a/loop"));
  WriteFile(fx.Path("dirs.lst"),
            "; comment\n\n" + fx.Path("plain") + "\n"
            "FREQ\t" + fx.Path("freq") + "\n"
            "FreqTree " + fx.Path("tree") + "\n"
            "freqalias " + fx.Path("alias/names.txt") + " extra words\n"
            "FreqDir\n"
            + fx.Path("missing") + "\n");
  std::vector<std::string> list = BuildDirectoryList(fx.ctx(), fx.Path("dirs.lst"));
  std::vector<std::string> expected = {fx.Path("plain/"), fx.Path("freq/"), fx.Path("tree/")};
  // Subdirectories in the order the directory gives them, each followed by
  // its own.
  std::vector<std::string> subdirs;
  for (const auto& e : fs::directory_iterator(fx.Path("tree"))) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) continue;
    subdirs.push_back(fx.Path("tree/" + name + "/"));
    if (name == "a") subdirs.push_back(fx.Path("tree/a/deep/"));
  }
  expected.insert(expected.end(), subdirs.begin(), subdirs.end());
  expected.push_back(fx.Path("alias/"));
  expected.push_back(fx.Path("missing/"));
  EXPECT_EQ(list, expected);
  EXPECT_NE(fx.SelfLogText().find(" +FreqDir " + fx.Path("tree/a/deep/") + "\n"), std::string::npos);
  EXPECT_TRUE(BuildDirectoryList(fx.ctx(), fx.Path("no.lst")).empty());
  EXPECT_TRUE(BuildDirectoryList(fx.ctx(), fx.Path("plain")).empty());
}

TEST(UpdateDownloadCounters, RaisesTheCountersOfTheServedFiles) {
  HouseFixture fx;
  RunContext& ctx = fx.ctx();
  ctx.catalogue.entries[150] = "Updating download counters";
  fs::create_directories(fx.Path("area1"));
  fs::create_directories(fx.Path("Area2"));
  WriteFile(fx.Path("area1/TOOL.ZIP"), "");
  WriteFile(fx.Path("Area2/Tool.Zip"), "");
  WriteFile(fx.Path("Area2/NEWS.TXT"), "");
  WriteFile(fx.Path("area1/Files.Bbs"), "TOOL.ZIP [07] first area\n");
  WriteFile(fx.Path("Area2/FILES.BBS"), "TOOL.ZIP [01] second area\nNEWS.TXT News\n");
  WriteFile(fx.Path("dirs.lst"), fx.Path("area1") + "\n" + fx.Path("Area2") + "\n");
  ctx.config.settings.dirlist = fx.Path("dirs.lst");
  ctx.config.settings.zerocounter = "[00]";
  ctx.run.downloadListPath = fx.Path("QORVA.Lst");
  // Bare names go to the first area holding the file; a path from the log
  // (lower-cased by the log reading) names its area; a DOS path is looked
  // up by name.
  WriteFile(ctx.run.downloadListPath,
            "tool.zip\n" + LowerCase(fx.Path("Area2/")) + "tool.zip\nnews.txt\nc:\\files\\tool.zip\ngone.zip\n\n");
  EXPECT_TRUE(UpdateDownloadCounters(ctx));
  EXPECT_EQ(ReadFile(fx.Path("area1/Files.Bbs")), "TOOL.ZIP [09] first area\n");
  EXPECT_EQ(ReadFile(fx.Path("Area2/FILES.BBS")), "TOOL.ZIP [02] second area\nNEWS.TXT [01] News\n");
  // Without a terminal every file gets one line in its final state, which
  // says where it was counted.
  const std::string counted = ": download counted in ";
  EXPECT_EQ(fx.tc.Output(), "[\xFB] Updating download counters\n[\xFB] tool.zip" + counted + fx.Path("area1/Files.Bbs") +
                                "\n[\xFB] tool.zip" + counted + fx.Path("Area2/FILES.BBS") + "\n[\xFB] news.txt" + counted +
                                fx.Path("Area2/FILES.BBS") + "\n[\xFB] tool.zip" + counted + fx.Path("area1/Files.Bbs") +
                                "\n[ ] gone.zip     ?:gone.zip    \n");
  const std::string self = fx.SelfLogText();
  EXPECT_NE(self.find(" ? gone.zip not found\n"), std::string::npos) << self;
  EXPECT_NE(self.find(" Done\n"), std::string::npos) << self;

  // A download list that cannot be read is an error; no `dirlist`, no work.
  ctx.run.downloadListPath = fx.Path("missing.Lst");
  EXPECT_FALSE(UpdateDownloadCounters(ctx));
  ctx.config.settings.dirlist.clear();
  EXPECT_TRUE(UpdateDownloadCounters(ctx));
}

// One session of a T-Mail log in which TOOL.ZIP was sent twice.
const char* const kServedLog =
    "14/12 10:00:01 Calling 2:5020/52, Moscow Station\r\n"
    "14/12 10:00:31 \xFE Outgoing call: CONNECT 33600/ARQ/V34\r\n"
    "14/12 10:00:35 Handshake: EMSI, protocol: ZedZap, Janus\r\n"
    "14/12 10:00:35 2:5020/52@fidonet, using T-Mail 2600/Moscow\r\n"
    "14/12 10:00:50 zs-Zap,8k TOOL.ZIP 12345 ok: 0:12, 1028 cps\r\n"
    "14/12 10:00:55 zs-Zap,8k TOOL.ZIP 12345 ok: 0:05, 2469 cps\r\n"
    "14/12 10:00:56 zs-Zap,8k OTHER.ZIP 100 ok: 0:01, 100 cps\r\n"
    "14/12 10:01:00 \xFE 2:5020/52, bytes 0/24790, time 0:00:29\r\n";

// The whole run, twice over the same log: the second run finds the files
// counted already (the download mark) and adds nothing.
TEST(UpdateDownloadCounters, TheSameLogReadTwiceCountsOnce) {
  TempDir home;
  InstallHomeFiles(home.path());
  fs::create_directory(home.path() / "files");
  WriteFile(home.path() / "files" / "tool.zip", "");
  WriteFile(home.path() / "files" / "OTHER.ZIP", "");
  WriteFile(home.path() / "files" / "Files.Bbs", "TOOL.ZIP   [07] A tool\r\nOTHER.ZIP\r\n");
  WriteFile(home.path() / "dirs.lst", "FreqDir " + home.str() + "files\n");
  WriteFile(home.path() / "t-mail.log", kServedLog);
  WriteFile(home.path() / "QORVA.ctl", "dirlist " + home.str() + "dirs.lst nobackup\n"
                                       "zerocounter <000>\n"
                                       "selflog " + home.str() + "self.log normal\n"
                                       "log " + home.str() + "t-mail.log\n");
  for (int run = 0; run < 2; ++run) {
    TestContext tc;
    tc.platform.home = home.str();
    ASSERT_EQ(RunQorva(tc.ctx), 0) << tc.Output();
    EXPECT_EQ(ReadFile(home.path() / "files" / "Files.Bbs"),
              "TOOL.ZIP   [09] A tool\r\nOTHER.ZIP    <001>\r\n")
        << "run " << run;
  }
}

// On a terminal the progress line is drawn in place and wiped at the end.
TEST(UpdateDownloadCounters, DrawsTheProgressLineInPlaceOnATerminal) {
  struct TerminalPlatform : test::FakePlatform {
    bool StdoutIsTerminal() override { return true; }
  } platform;
  HouseFixture fx;
  RunContext ctx(platform);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  ctx.console.SetStream(out);
  ctx.catalogue.entries[150] = "Updating download counters";
  fs::create_directory(fx.Path("area"));
  WriteFile(fx.Path("area/a.zip"), "");
  WriteFile(fx.Path("area/Files.Bbs"), "A.ZIP\n");
  WriteFile(fx.Path("dirs.lst"), fx.Path("area") + "\n");
  ctx.config.settings.dirlist = fx.Path("dirs.lst");
  ctx.run.downloadListPath = fx.Path("QORVA.Lst");
  WriteFile(ctx.run.downloadListPath, "a.zip\nb.zip\n");
  EXPECT_TRUE(UpdateDownloadCounters(ctx));
  ctx.console.SetStream(nullptr);
  std::fclose(out);
  const std::string shown(buffer, size);
  std::free(buffer);
  EXPECT_EQ(shown, "[\xFB] Updating download counters\n\r[ ] a.zip       \r[\xFB\r[ ] b.zip        ?:b.zip       \r" +
                       std::string(32, ' ') + "\r");
  EXPECT_EQ(ReadFile(fx.Path("area/Files.Bbs")), "A.ZIP        [01]\n");
}

}  // namespace
}  // namespace qorva
