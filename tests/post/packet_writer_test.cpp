// The message writer: the packet byte by byte, netmail kludges, the split
// rule and its dates, a new packet under a free name for every pass, the
// packets' modes, and the ways a pass can fail without leaving a damaged or
// stray packet behind.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/report_step.h"
#include "core/calendar.h"
#include "core/text.h"
#include "post/post_fixture.h"
#include "reports/template_engine.h"

namespace qorva {
namespace {

using test::Packet;
using test::PackedMessage;
using test::ParsePacket;
using test::ReadFile;
using test::WriteFile;
using test::kFirstPacketName;
namespace fs = std::filesystem;

class PacketWriterTest : public test::PostTest {
 protected:
  // The MSGID serial of the n-th message of a station without a serial
  // counter yet: the counter starts at the clock in seconds since 1970
  // (16 Dec 2026 12:00:00 on the fake clock).
  static std::string Serial(int n) { return LowerCase(HexText(0x6b227d40u + static_cast<uint32_t>(n), 8)); }
};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST_F(PacketWriterTest, SmallEchomailPacketMatchesTheHandWorkedBytes) {
  Configure("statistics total\npostfiles 12 total\narea qorva.stat\nfrompkt 2:5020/9999\n"
            "topkt 2:5020/1 SECRETPASSWORD\nfrom Stat robot\nsubj Mailer stats\n"
            "origin Test station\ntearline QORVA\n");
  WriteReport(ReportKind::Total, "line one\nline two\n");
  PostSectionReports(ctx);
  EXPECT_TRUE(ctx.post.posted);

  const std::string expected =
      // Packet header: nodes 9999 and 1, 16 Dec 2026 (month 11) 12:00:00,
      // baud 0, type 2, nets 5020, product 0 rev 0, the password cut to 8,
      // zones 2, aux net 5020, capability copy 0x0100, product 0 rev 34,
      // capability 1, zones again, points 0, product data 0.
      Bytes({0x0F, 0x27, 0x01, 0x00, 0xEA, 0x07, 0x0B, 0x00, 0x10, 0x00, 0x0C, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x9C, 0x13, 0x9C, 0x13, 0x00, 0x00}) +
      "SECRETPA" +
      Bytes({0x02, 0x00, 0x02, 0x00, 0x9C, 0x13, 0x00, 0x01, 0x00, 0x22, 0x01, 0x00, 0x02, 0x00,
             0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) +
      // Packed message header: type 2, nodes, nets, attributes 0, cost 0.
      Bytes({0x02, 0x00, 0x0F, 0x27, 0x01, 0x00, 0x9C, 0x13, 0x9C, 0x13, 0x00, 0x00, 0x00, 0x00}) +
      std::string("16 Dec 26  12:00:00\0All\0Stat robot\0Mailer stats\0", 48) +
      "AREA:QORVA.STAT\r\x01MSGID: 2:5020/9999 6b227d40\r\x01PID: QORVA/LNX 0.34.a11 (27-Feb-00)\r"
      "\x01" "CHRS: CP866 2\r\x01TZUTC: 0300\r"
      "line one\rline two\r\r--- QORVA\r * Origin: Test station (2:5020/9999)\rSEEN-BY: 5020/9999\r" +
      std::string(3, '\0');
  ASSERT_EQ(OutboundNames(), std::vector<std::string>{kFirstPacketName});
  EXPECT_EQ(ReadFile(outbound() / kFirstPacketName), expected);
}

TEST_F(PacketWriterTest, NetmailKludgesShowPointsOnlyWhenThereAreSome) {
  struct Case {
    std::string frompkt, topkt;
    std::vector<std::string> kludges;  // the lines before the PID line
    uint16_t origPoint, destPoint;
  };
  const Case cases[] = {
      {"2:5020/9999", "2:5020/1", {"\x01INTL 2:5020/1 2:5020/9999", "\x01MSGID: 2:5020/9999 " + Serial(0)}, 0, 0},
      {"2:5020/9999.5", "2:5020/1.7",
       {"\x01INTL 2:5020/1 2:5020/9999", "\x01" "FMPT 5", "\x01TOPT 7", "\x01MSGID: 2:5020/9999.5 " + Serial(1)},
       5, 7},
      {"2:5020/9999.12", "1:123/45",
       {"\x01INTL 1:123/45 2:5020/9999", "\x01" "FMPT 12", "\x01MSGID: 2:5020/9999.12 " + Serial(2)}, 12, 0},
      {"2:5020/9999", "1:123/45.3",
       {"\x01INTL 1:123/45 2:5020/9999", "\x01TOPT 3", "\x01MSGID: 2:5020/9999 " + Serial(3)}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frompkt + " to " + c.topkt);
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    Configure("statistics total\npostfiles 12 total\narea NetMail pvt,k/s\nfrompkt " + c.frompkt +
              "\ntopkt " + c.topkt + "\n");
    WriteReport(ReportKind::Total, "report\n");
    PostSectionReports(ctx);
    const Packet p = OnlyPacket();
    ASSERT_EQ(p.messages.size(), 1u);
    const PackedMessage& m = p.messages[0];
    EXPECT_EQ(test::Word(p.header, 50), c.origPoint);
    EXPECT_EQ(test::Word(p.header, 52), c.destPoint);
    EXPECT_EQ(m.attributes, 0x0081);
    EXPECT_EQ(m.to, "SysOp");
    std::vector<std::string> lines = m.Lines();
    ASSERT_GT(lines.size(), c.kludges.size() + 5);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.kludges.size()), c.kludges);
    EXPECT_EQ(lines[c.kludges.size()], "\x01PID: QORVA/LNX 0.34.a11 (27-Feb-00)");
    EXPECT_EQ(lines[c.kludges.size() + 1], "\x01" "CHRS: CP866 2");
    EXPECT_EQ(lines[c.kludges.size() + 2], "\x01TZUTC: 0300");
    EXPECT_EQ(lines[c.kludges.size() + 3], "report");
    // FTS-4009: the clock in UTC (the fake clock is three hours ahead).
    EXPECT_EQ(lines[lines.size() - 2], "\x01Via " + c.frompkt + " @20261216.090000.UTC QORVA 0.34");
    EXPECT_EQ(m.text.find("SEEN-BY"), std::string::npos);
    EXPECT_EQ(m.text.find("Origin"), std::string::npos);
  }
}

TEST_F(PacketWriterTest, LargeReportsAreSplitIntoNumberedPartsOneSecondApart) {
  struct Case {
    int postfiles, lines, width;
    std::vector<std::size_t> partLines;  // report lines in each part
  };
  // With 1 KB the limit is 966 bytes; the first part starts after 231 bytes
  // of packet header, message header and kludges, later ones after 196, so
  // eight lines of 100 bytes go into each part; with 255 KB the limit is
  // 261062 bytes. Lines beyond 255 characters are cut to 255 (256 bytes
  // with the CR).
  const Case cases[] = {
      {1, 8, 99, {8}},       {1, 9, 99, {8, 1}},    {1, 20, 99, {8, 8, 4}},
      {0, 100, 99, {100}},   {1, 4, 400, {3, 1}},
      // 255 KB is the largest size; a larger number means the same.
      {255, 2700, 99, {2609, 91}}, {300, 2700, 99, {2609, 91}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.postfiles) + " KB, " + std::to_string(c.lines) + " lines of " +
                 std::to_string(c.width));
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    fs::remove(home.path() / "QORVA.Msg");  // serials from the clock again
    Configure("statistics total\npostfiles " + std::to_string(c.postfiles) +
              " total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
    std::string report;
    std::vector<std::string> expectedBody;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(c.width), 'x');
      line.resize(static_cast<std::size_t>(c.width), '-');
      report += line + "\n";
      expectedBody.push_back(line.substr(0, 255));
    }
    WriteReport(ReportKind::Total, report);
    PostSectionReports(ctx);
    const Packet p = OnlyPacket();
    ASSERT_TRUE(p.wellFormed);
    ASSERT_EQ(p.messages.size(), c.partLines.size());
    std::vector<std::string> body;
    for (std::size_t k = 0; k < p.messages.size(); ++k) {
      SCOPED_TRACE("part " + std::to_string(k + 1));
      const PackedMessage& m = p.messages[k];
      EXPECT_EQ(m.date, "16 Dec 26  12:00:0" + std::to_string(k));
      const std::vector<std::string> lines = m.Lines();
      EXPECT_EQ(lines[1], "\x01MSGID: 2:5020/9999 " + Serial(static_cast<int>(k)));
      std::size_t first = 5;  // behind AREA, MSGID, PID, CHRS and TZUTC
      if (k > 0) {
        EXPECT_EQ(lines[first], "\x10 Continued (part " + std::to_string(k + 1) + ") \x11");
        ++first;
      }
      const bool last = k + 1 == p.messages.size();
      // Body, then the continued line on all but the last part, an empty
      // line, tear line, Origin, SEEN-BY and the empty rest after the last CR.
      const std::size_t tail = last ? 5 : 6;
      ASSERT_EQ(lines.size(), first + c.partLines[k] + tail);
      body.insert(body.end(), lines.begin() + static_cast<long>(first),
                  lines.begin() + static_cast<long>(first + c.partLines[k]));
      if (!last) {
        EXPECT_EQ(lines[first + c.partLines[k]], "\x10 Continued in the next message \x11");
      }
      EXPECT_EQ(lines[lines.size() - 4], "--- ");
    }
    EXPECT_EQ(body, expectedBody);
  }
}

TEST_F(PacketWriterTest, MessageDatesCarryIntoTheNextMinuteDayAndYear) {
  struct Case {
    LocalDateTime now;
    uint32_t counter;
    std::string expected;
  };
  const Case cases[] = {
      {{2026, 12, 16, 3, 12, 0, 0, 0}, 0, "16 Dec 26  12:00:00"},
      {{2026, 3, 5, 4, 9, 59, 58, 0}, 3, "05 Mar 26  10:00:01"},
      {{2026, 12, 31, 4, 23, 59, 59, 0}, 1, "01 Jan 27  00:00:00"},
      {{2028, 2, 28, 1, 23, 59, 59, 0}, 1, "29 Feb 28  00:00:00"},
  };
  for (const Case& c : cases) {
    tc.platform.now = c.now;
    uint32_t counter = c.counter;
    EXPECT_EQ(FtsDateText(ctx, counter), c.expected);
    EXPECT_EQ(counter, c.counter + 1);
  }
}

// TZUTC (FTS-4008) has no sign east of Greenwich and "-" west of it; the
// Via stamp (FTS-4009) is UTC, which may lie on another day.
TEST_F(PacketWriterTest, ZoneOffsetAndViaStampFollowTheirStandards) {
  const struct {
    int offset;
    LocalDateTime now;
    std::string zone, stamp;
  } cases[] = {
      {180, {2026, 12, 16, 3, 1, 30, 5, 0}, "0300", "20261215.223005.UTC"},
      {-300, {2026, 12, 31, 4, 22, 0, 0, 0}, "-0500", "20270101.030000.UTC"},
      {0, {2026, 6, 1, 1, 12, 0, 0, 0}, "0000", "20260601.120000.UTC"},
      {330, {2026, 6, 1, 1, 12, 0, 0, 0}, "0530", "20260601.063000.UTC"},
      {-570, {2026, 6, 1, 1, 12, 0, 0, 0}, "-0930", "20260601.213000.UTC"},
  };
  for (const auto& c : cases) {
    tc.platform.utcOffsetMinutes = c.offset;
    tc.platform.now = c.now;
    EXPECT_EQ(UtcOffsetText(c.offset), c.zone);
    EXPECT_EQ(UtcStampText(ctx), c.stamp) << c.offset;
  }
}

TEST_F(PacketWriterTest, NamesAreCutToTheirFieldLengths) {
  Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\nfrom " +
            std::string(40, 'f') + "\nto " + std::string(36, 't') + "\nsubj " + std::string(80, 's') + "\n");
  WriteReport(ReportKind::Total, "x\n");
  PostSectionReports(ctx);
  const Packet p = OnlyPacket();
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].from, std::string(35, 'f'));
  EXPECT_EQ(p.messages[0].to, std::string(35, 't'));
  EXPECT_EQ(p.messages[0].subject, std::string(71, 's'));
}

TEST_F(PacketWriterTest, NulBytesInAReportBecomeBlanksSoTheMessageStaysWhole) {
  Configure("statistics total,summary\npostfiles 12 total,summary\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  WriteReport(ReportKind::Total, std::string("a\0b\n\0\n", 6));
  WriteReport(ReportKind::Summary, "second\n");
  PostSectionReports(ctx);
  const Packet p = OnlyPacket();
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].Lines()[5], "a b");
  EXPECT_EQ(p.messages[0].Lines()[6], " ");
  EXPECT_EQ(p.messages[1].Lines()[5], "second");
}

TEST_F(PacketWriterTest, EveryPassWritesANewPacketAndLeavesEarlierOnesAlone) {
  Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  WriteReport(ReportKind::Total, "first\n");
  PostSectionReports(ctx);
  const std::string before = ReadFile(outbound() / kFirstPacketName);
  ASSERT_EQ(ParsePacket(before).messages.size(), 1u);

  ctx.run.messageSerial = 0;  // a new section on the same clock: the same name first
  WriteReport(ReportKind::Total, "second\n");
  PostSectionReports(ctx);
  EXPECT_TRUE(ctx.post.posted);
  ASSERT_EQ(OutboundNames(), (std::vector<std::string>{kFirstPacketName, "3d78ee74.PKT"}));
  EXPECT_EQ(ReadFile(outbound() / kFirstPacketName), before);
  const Packet p = ParsePacket(ReadFile(outbound() / "3d78ee74.PKT"));
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].Lines()[5], "second");
  // The counter goes on across sections and runs: no MSGID comes twice.
  EXPECT_EQ(ParsePacket(before).messages[0].Lines()[1], "\x01MSGID: 2:5020/9999 " + Serial(0));
  EXPECT_EQ(p.messages[0].Lines()[1], "\x01MSGID: 2:5020/9999 " + Serial(1));
  EXPECT_EQ(ReadFile(home.path() / "QORVA.Msg"), Serial(2) + "\n");
}

// A directory the program cannot write, also when the tests run as root.
std::string UnwritableDirectory(const fs::path& base) {
  if (::geteuid() == 0) return "/proc/self/";
  const fs::path dir = base / "readonly";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  return dir.string();
}

TEST_F(PacketWriterTest, APassThatCannotWriteItsPacketFailsAndLeavesNothing) {
  WriteFile(home.path() / "plain-file", "not a directory");
  const std::string areapaths[] = {(home.path() / "missing").string(), (home.path() / "plain-file").string(),
                                   UnwritableDirectory(home.path())};
  for (const std::string& areapath : areapaths) {
    SCOPED_TRACE(areapath);
    Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\nareapath " +
              areapath + "\n");
    WriteReport(ReportKind::Total, "report\n");
    EXPECT_EQ(PostReportFile(ctx, ReportPath(ReportKind::Total), true, false, true), 0);
    EXPECT_FALSE(ctx.post.pass.open);
    PostSectionReports(ctx);
    EXPECT_FALSE(ctx.post.posted);
  }
  EXPECT_EQ(ReadFile(home.path() / "plain-file"), "not a directory");
  EXPECT_TRUE(OutboundNames().empty());
}

TEST_F(PacketWriterTest, APassWithoutAnyMessageLeavesNoPacket) {
  Configure("statistics total,summary\npostfiles 12 total,summary\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  WriteReport(ReportKind::Summary, "");  // exists but holds no line; total does not exist
  PostSectionReports(ctx);
  EXPECT_FALSE(ctx.post.posted);
  EXPECT_TRUE(OutboundNames().empty());
}

TEST_F(PacketWriterTest, EntriesPlantedUnderPacketNamesAreNeverFollowedOrReplaced) {
  const fs::path victim = home.path() / "victim";
  WriteFile(victim, "precious");
  fs::create_symlink(victim, outbound() / kFirstPacketName);
  fs::create_symlink(home.path() / "nowhere", outbound() / "3d78ee74.PKT");
  fs::create_directory(outbound() / "3d78ee75.PKT");
  WriteFile(outbound() / "3d78ee76.PKT", "somebody else's file");
  Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  WriteReport(ReportKind::Total, "report\n");
  PostSectionReports(ctx);
  EXPECT_TRUE(ctx.post.posted);
  EXPECT_FALSE(ctx.post.failed);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::exists(home.path() / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(outbound() / kFirstPacketName));
  EXPECT_EQ(ReadFile(outbound() / "3d78ee76.PKT"), "somebody else's file");
  EXPECT_EQ(OutboundNames(), (std::vector<std::string>{kFirstPacketName, "3d78ee74.PKT", "3d78ee75.PKT",
                                                       "3d78ee76.PKT", "3d78ee77.PKT"}));
  EXPECT_EQ(ParsePacket(ReadFile(outbound() / "3d78ee77.PKT")).messages.size(), 1u);
}

// Runs the section's posting in a child process whose files may not grow
// beyond `maxBytes`, as on a full disk; true when the child reported that
// the posting failed.
bool PostingFailsWithFileSizeLimit(RunContext& ctx, rlim_t maxBytes) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{maxBytes, maxBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    PostSectionReports(ctx);
    ::_exit(ctx.post.posted ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(PacketWriterTest, AFullDiskLeavesNoHalfWrittenPacket) {
  Configure("statistics total\npostfiles 4 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  std::string report;
  for (int i = 0; i < 200; ++i) report += std::string(100, 'y') + "\n";
  WriteReport(ReportKind::Total, report);
  EXPECT_TRUE(PostingFailsWithFileSizeLimit(ctx, 3000));
  EXPECT_TRUE(OutboundNames().empty());
}

TEST_F(PacketWriterTest, AFailedPassLeavesEarlierPacketsAsTheyWere) {
  Configure("statistics total,summary\npostfiles 4 total,summary\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  WriteReport(ReportKind::Total, "first\n");
  PostSectionReports(ctx);
  const std::string before = ReadFile(outbound() / kFirstPacketName);
  ASSERT_TRUE(ParsePacket(before).wellFormed);

  // The disk fills while the next pass is written.
  ctx.run.messageSerial = 0;
  std::string big;
  for (int i = 0; i < 200; ++i) big += std::string(100, 'z') + "\n";
  WriteReport(ReportKind::Total, big);
  EXPECT_TRUE(PostingFailsWithFileSizeLimit(ctx, 4000));
  EXPECT_EQ(ReadFile(outbound() / kFirstPacketName), before);
  EXPECT_EQ(OutboundNames(), std::vector<std::string>{kFirstPacketName});
}

// Packets carry the link password: the owner may read and write them, the
// group read them, nobody else anything, and the umask narrows that further;
// reports follow the umask.
// Temporaries a killed run left behind go at the next pass; one that a live
// run holds stays.
TEST_F(PacketWriterTest, PacketsArePrivateAndLeftoverTemporariesAreRemoved) {
  WriteFile(outbound() / ".qorva-dead01", "half a packet");
  WriteFile(outbound() / ".qorva-live01", "being written");
  const int live = ::open((outbound() / ".qorva-live01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  WriteFile(outbound() / "other.tmp", "not ours");
  struct Case {
    mode_t mask;
    fs::perms packet, report;
  };
  for (const Case& c : {Case{022, fs::perms(0640), fs::perms(0644)}, Case{077, fs::perms(0600), fs::perms(0600)}}) {
    SCOPED_TRACE(c.mask);
    const mode_t old = ::umask(c.mask);
    Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
    {
      ReportView view(ctx);
      ReportFile out;  // reports follow the umask
      out.Create(view.run(), ReportPath(ReportKind::Total));
      out.WriteLine("report");
      out.Close();
    }
    PostSectionReports(ctx);
    ::umask(old);
    ASSERT_TRUE(ctx.post.posted);
    EXPECT_EQ(fs::status(ctx.post.pass.packetPath).permissions(), c.packet);
    EXPECT_EQ(fs::status(ReportPath(ReportKind::Total)).permissions(), c.report);
    fs::remove(ctx.post.pass.packetPath);
  }
  ::close(live);
  EXPECT_EQ(OutboundNames(), (std::vector<std::string>{".qorva-live01", "other.tmp"}));
}

}  // namespace
}  // namespace qorva
