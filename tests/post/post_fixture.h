#pragma once
// A section ready to post: a home directory with the shipped language file,
// an outbound directory, report files written by the test, and a reader
// that takes the packets apart again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/compiled_config.h"
#include "config/section_settings.h"
#include "post/packet_writer.h"
#include "post/posting_pass.h"
#include "reports/report_frame.h"
#include "support/test_support.h"

namespace qorva::test {

namespace fs = std::filesystem;

// Message text cut at its CRs.
inline std::vector<std::string> SplitAtCr(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
    lines.push_back(text.substr(start, cr - start));
  lines.push_back(text.substr(start));
  return lines;
}

// One packed message as the packet holds it.
struct PackedMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attributes = 0;
  std::string date, to, from, subject, text;
  std::vector<std::string> Lines() const { return SplitAtCr(text); }
};

struct Packet {
  std::string header;               // the 58 header bytes
  std::vector<PackedMessage> messages;
  bool terminated = false;          // ends with the 0x0000 terminator
  bool wellFormed = false;          // nothing else follows it
};

inline uint16_t Word(const std::string& b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

inline Packet ParsePacket(const std::string& bytes) {
  Packet p;
  if (bytes.size() < kPacketHeaderSize) return p;
  p.header = bytes.substr(0, kPacketHeaderSize);
  std::size_t at = kPacketHeaderSize;
  auto field = [&](std::string& out) {
    const std::size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos) return false;
    out = bytes.substr(at, nul - at);
    at = nul + 1;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    const uint16_t type = Word(bytes, at);
    if (type == 0) {
      p.terminated = true;
      p.wellFormed = at + 2 == bytes.size();
      return p;
    }
    if (type != 2 || at + kPackedMessageHeaderSize > bytes.size()) return p;
    PackedMessage m;
    m.origNode = Word(bytes, at + 2);
    m.destNode = Word(bytes, at + 4);
    m.origNet = Word(bytes, at + 6);
    m.destNet = Word(bytes, at + 8);
    m.attributes = Word(bytes, at + 10);
    at += kPackedMessageHeaderSize;
    if (!field(m.date) || !field(m.to) || !field(m.from) || !field(m.subject) || !field(m.text)) return p;
    p.messages.push_back(m);
  }
  return p;
}

class PostTest : public ::testing::Test {
 protected:
  PostTest() {
    InstallHomeFiles(home.path());
    ctx.run.homeDirectory = home.str();
    EXPECT_TRUE(LoadCatalogue(ctx.catalogue, home.str() + "QORVA.lng", 16 << 20));
    fs::create_directory(outbound());
    ctx.run.workDirectory = home.str();
    ctx.run.logName = "binkd.log";
  }

  fs::path outbound() const { return home.path() / "outbound"; }

  // Translates the configuration lines (an `areapath` pointing to the
  // outbound is added unless the lines name one) and evaluates the global
  // section as the driver does.
  void Configure(std::string lines) {
    if (lines.find("areapath") == std::string::npos) lines += "\nareapath " + outbound().string() + "\n";
    WriteFile(home.path() / "QORVA.ctl", lines);
    ASSERT_EQ(CompileConfig(ctx, home.str() + "QORVA.ctl"), "");
    EvaluateSection(ctx, kGlobalSection);
    // Posting starts as in a new run.
    ctx.run.messageSerial = 0;
    ctx.post.serialsLoaded = false;
  }

  std::string ReportPath(ReportKind kind) { return ReportFileName(ctx.run, ctx.config.settings, kind); }
  // A report as the report writer leaves it: the file, and its text kept
  // for the posting.
  void WriteReport(ReportKind kind, const std::string& text) {
    WriteFile(ReportPath(kind), text);
    ctx.reports.writtenReports[ReportPath(kind)] = text;
  }

  // Every entry of the outbound, sorted.
  std::vector<std::string> OutboundNames() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(outbound()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The one packet the outbound holds.
  Packet OnlyPacket() {
    const std::vector<std::string> names = OutboundNames();
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return {};
    EXPECT_TRUE(names[0].size() == 12 && names[0].substr(8) == ".PKT") << names[0];
    return ParsePacket(ReadFile(outbound() / names[0]));
  }

  TempDir home;
  TestContext tc;
  RunContext& ctx = tc.ctx;
};

// The name of the packet a pass started on the fake clock opens.
inline const std::string kFirstPacketName = "3d78ee73.PKT";

}  // namespace qorva::test
