#include "post/packet_writer.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "config/address.h"
#include "core/calendar.h"
#include "core/month_names.h"
#include "core/run_context.h"
#include "core/run_stop.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// FTS-0001 field lengths of the names in a packed message.
constexpr std::size_t kNameMax = 35;
constexpr std::size_t kSubjectMax = 71;
// A packet holding no message is no longer than its header and one packed
// message header.
constexpr int64_t kEmptyPacketLength = 74;
// Added to the clock for the serials, so that they differ from those of other
// programs started at the same moment.
constexpr uint32_t kSerialBase = 1708041075;
constexpr char kCr = '\r';
constexpr char kSoh = '\x01';
// Right- and left-pointing triangles of code page 866, around the lines that
// say a message is continued.
constexpr char kRightTriangle = '\x10';
constexpr char kLeftTriangle = '\x11';

// The clock in hundredths plus the section's message counter: the serial of
// the next message part and the name of a new packet.
uint32_t SerialValue(const RunContext& ctx) {
  return ClockHundredths(ctx.platform.Now()) + ctx.run.messageSerial + kSerialBase;
}

std::string SerialText(uint32_t value) { return LowerCase(HexText(value, 8)); }

// Numbers as the packet holds them: 16-bit words little-endian, then bytes.
void AppendWords(std::string& out, std::initializer_list<uint16_t> words) {
  for (uint16_t word : words) {
    out.push_back(static_cast<char>(word & 0xFF));
    out.push_back(static_cast<char>(word >> 8));
  }
}

void AppendBytes(std::string& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t byte : bytes) out.push_back(static_cast<char>(byte));
}

FtnAddress PostingAddress(const RunContext& ctx, const std::string& text) {
  return ParseAddress(ctx.config, text, AddressMode::kPlain).address;
}

// zone:net/node in decimal, as INTL wants it.
std::string ThreeDText(const FtnAddress& a) {
  return IntToText(a.zone) + ":" + IntToText(a.net) + "/" + IntToText(a.node);
}

// The 14-byte header in front of every message part: type 2, the nodes and
// nets of the packet, the attribute word and a cost of 0.
std::string PackedMessageHeaderBytes(const PacketHeader& h) {
  std::string out;
  AppendWords(out, {2, h.origNode, h.destNode, h.origNet, h.destNet, h.productData1, 0});
  return out;
}

int WriteToPacket(PostingPass& pass, std::string_view bytes) {
  int err = pass.packet.Write(bytes);
  if (err == 0) pass.packetLength += static_cast<int64_t>(bytes.size());
  return err;
}

// Starts the pass's packet in a temporary file beside its final name. An
// existing packet of the same name is continued: its contents up to its
// terminator are copied first, so the packet itself is only replaced once
// the continuation is complete. A name held by anything but a packet (a
// link, a directory, a file that does not end like a packet) is left alone
// and the pass fails.
bool OpenPacket(RunContext& ctx) {
  PostingPass& pass = ctx.post.pass;
  pass.packetPath = ctx.config.settings.areapath + NewMessageSerial(ctx) + ".PKT";
  FileHandle existing;
  const int openError = OpenInput(pass.packetPath, existing, true);
  if (openError == kDosFileNotFound) {
    if (pass.packet.CreateFor(pass.packetPath) != 0) return false;
    pass.newPacket = true;
    pass.packetLength = 0;
    pass.open = true;
    return true;
  }
  if (openError != 0) return false;
  FileStatus st;
  bool ok = existing.Status(st) == 0 && st.regular && st.size >= static_cast<int64_t>(kPacketHeaderSize + 2);
  if (ok) {
    char end[2] = {1, 1};
    std::size_t got = 0;
    ok = existing.ReadAt(st.size - 2, end, 2, got) == 0 && got == 2 && end[0] == 0 && end[1] == 0;
  }
  ok = ok && pass.packet.CreateFor(pass.packetPath, st.mode & 0777) == 0;
  // Everything but the two-byte terminator, which the new messages replace.
  int64_t left = ok ? st.size - 2 : 0;
  std::vector<char> block(8192);
  pass.packetLength = 0;
  while (ok && left > 0) {
    std::size_t got = 0;
    ok = existing.Read(block.data(), static_cast<std::size_t>(std::min<int64_t>(left, 8192)), got) == 0 &&
         got > 0 && WriteToPacket(pass, std::string_view(block.data(), got)) == 0;
    left -= static_cast<int64_t>(got);
  }
  existing.Close();
  if (!ok) {
    pass.packet.Discard();
    return false;
  }
  pass.newPacket = false;
  pass.open = true;
  return true;
}

// Gives up the pass: the temporary file goes, the final name is untouched.
void DropPacket(RunContext& ctx) {
  PostingPass& pass = ctx.post.pass;
  const std::string temporary = pass.packet.path();
  if (pass.packet.Discard() != 0) SelfLogWrite(ctx, 2, "Can't erase " + temporary);
  pass.open = false;
  pass.headerBuilt = false;
  pass.buffer.clear();
}

// Puts the finished packet under its name: a new one only where no file
// has appeared meanwhile, a continued one over the packet it continues.
bool CommitPacket(PostingPass& pass) {
  pass.open = false;
  pass.headerBuilt = false;
  return pass.packet.Commit(pass.packetPath, !pass.newPacket) == 0;
}

// The MSGID serial of a new message part: NewMessageSerial, unless that
// does not lie above the last serial of the run.
std::string UniqueMessageSerial(RunContext& ctx) {
  PostState& post = ctx.post;
  uint32_t value = SerialValue(ctx);
  if (post.anySerial && static_cast<int32_t>(value - post.lastSerial) <= 0) value = post.lastSerial + 1;
  post.lastSerial = value;
  post.anySerial = true;
  return SerialText(value);
}

// One report line as message text: at most 255 characters, and a NUL byte,
// which would end the message text inside the packet, becomes a blank.
std::string MessageLine(std::string line) {
  CutInPlace(line, kMaxText);
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

// The report file read one line ahead, so that the writer knows whether more
// lines follow.
class ReportLines {
 public:
  bool Open(const std::string& path) {
    if (!reader_.Open(path)) return false;
    Advance();
    return true;
  }
  bool AtEnd() const { return !hasLine_; }
  bool Failed() const { return reader_.Failed(); }
  std::string Take() {
    std::string line = std::move(next_);
    Advance();
    return line;
  }

 private:
  void Advance() { hasLine_ = reader_.ReadLine(next_); }
  TextFileReader reader_;
  std::string next_;
  bool hasLine_ = false;
};

// Ends the open message part: the line saying that the report goes on in
// the next message, the tear line, the Origin and SEEN-BY lines (echomail)
// or the Via line (netmail), and the end of the text; then writes it.
int ClosePart(RunContext& ctx, bool moreLines) {
  const SectionSettings& s = ctx.config.settings;
  PostingPass& pass = ctx.post.pass;
  std::string closing;
  if (moreLines) {
    closing += std::string(1, kRightTriangle) + " " + ctx.catalogue.Text(6) + " " + kLeftTriangle + kCr;
  }
  closing += std::string(1, kCr) + "--- " + s.tearline + kCr;
  if (s.netmail) {
    uint32_t now = 0;
    closing += std::string(1, kSoh) + "Via " + s.frommsgid + ", " + FtsDateText(ctx, now) + " " +
               kVersionText;
  } else {
    const FtnAddress a = PostingAddress(ctx, s.frommsgid);
    closing += " * Origin: " + s.origin + " (" + s.frommsgid + ")" + kCr + "SEEN-BY: " +
               IntToText(a.net) + "/" + IntToText(a.node);
  }
  closing += kCr;
  closing += '\0';
  AppendToMessage(pass, closing);
  int err = WriteToPacket(pass, pass.buffer);
  pass.buffer.clear();
  pass.messageSize = 0;
  return err;
}

// Reads one report file into the pass: opens message parts as needed, fills
// them up to the size limit and closes them. 0 on a write or read failure.
int32_t WriteReportMessages(RunContext& ctx, ReportLines& report, bool joinNext, bool isLast) {
  PostingPass& pass = ctx.post.pass;
  if (!pass.headerBuilt) {
    pass.messageSize = 0;
    pass.partNumber = 0;
    pass.buffer.clear();
    BuildMessageHeader(ctx);
    if (pass.newPacket) {
      if (WriteToPacket(pass, PacketHeaderBytes(pass.header)) != 0) return 0;
      pass.messageSize = static_cast<int64_t>(kPacketHeaderSize);
    }
    pass.headerBuilt = true;
  }
  const std::string messageHeader = PackedMessageHeaderBytes(pass.header);
  while (!report.AtEnd()) {
    // A stop is heard before each message; the packet being written is a
    // temporary file that never takes its name then.
    StopIfSignalled(ctx);
    if (pass.buffer.empty()) {
      if (WriteToPacket(pass, messageHeader) != 0) return 0;
      pass.messageSize += static_cast<int64_t>(kPackedMessageHeaderSize);
      ++pass.partNumber;
      std::string text = pass.kludgeText;
      text.insert(pass.serialPosition, UniqueMessageSerial(ctx));
      if (pass.partNumber > 1) {
        text += std::string(1, kRightTriangle) + " " + ctx.catalogue.Text(5) + " " +
                IntToText(pass.partNumber) + ") " + kLeftTriangle + kCr;
      }
      AppendToMessage(pass, FtsDateText(ctx, ctx.run.messageSerial) + pass.nameBlock + text);
    }
    // Every part takes at least one line, so a limit smaller than the
    // message's own lines still moves through the report.
    bool first = true;
    while ((first || pass.messageSize < pass.limit) && !report.AtEnd()) {
      AppendToMessage(pass, MessageLine(report.Take()) + kCr);
      first = false;
    }
    if (report.Failed()) return 0;
    if (!joinNext || pass.messageSize >= pass.limit || isLast) {
      if (!joinNext && report.AtEnd()) pass.partNumber = 0;
      if (ClosePart(ctx, !report.AtEnd()) != 0) return 0;
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(pass.packetLength, 1, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string PacketHeaderBytes(const PacketHeader& h) {
  std::string out;
  AppendWords(out, {h.origNode, h.destNode, h.year, h.month, h.day, h.hour, h.minute, h.second, h.baud,
                    h.packetType, h.origNet, h.destNet});
  AppendBytes(out, {h.productCodeLow, h.majorRevision});
  std::string password = Cut(h.password, 8);
  password.resize(8, '\0');
  out += password;
  AppendWords(out, {h.origZone, h.destZone, h.auxNet, h.capabilitySwapped});
  AppendBytes(out, {h.productCodeHigh, h.minorRevision});
  AppendWords(out, {h.capability, h.origZone, h.destZone, h.origPoint, h.destPoint, h.productData1,
                    h.productData2});
  return out;
}

void BuildMessageHeader(RunContext& ctx) {
  const SectionSettings& s = ctx.config.settings;
  PostingPass& pass = ctx.post.pass;
  pass.nameBlock = std::string(1, '\0') + Cut(s.to, kNameMax) + '\0' + Cut(s.from, kNameMax) + '\0' +
                   Cut(s.subj, kSubjectMax) + '\0';

  PacketHeader h;
  const LocalDateTime now = ctx.platform.Now();
  h.year = static_cast<uint16_t>(now.year);
  h.month = static_cast<uint16_t>(now.month - 1);
  h.day = static_cast<uint16_t>(now.day);
  h.hour = static_cast<uint16_t>(now.hour);
  h.minute = static_cast<uint16_t>(now.minute);
  h.second = static_cast<uint16_t>(now.second);

  const FtnAddress to = PostingAddress(ctx, s.topkt);
  const FtnAddress from = PostingAddress(ctx, s.frompkt);
  h.destNode = static_cast<uint16_t>(to.node);
  h.destNet = static_cast<uint16_t>(to.net);
  h.destZone = static_cast<uint16_t>(to.zone);
  h.destPoint = static_cast<uint16_t>(to.point);
  h.origNode = static_cast<uint16_t>(from.node);
  h.origNet = static_cast<uint16_t>(from.net);
  h.auxNet = static_cast<uint16_t>(from.net);
  h.origZone = static_cast<uint16_t>(from.zone);
  h.origPoint = static_cast<uint16_t>(from.point);

  if (s.netmail) {
    const FtnAddress origin = PostingAddress(ctx, s.frommsgid);
    pass.kludgeText = std::string(1, kSoh) + "INTL " + ThreeDText(to) + " " + ThreeDText(origin);
    if (origin.point != 0) pass.kludgeText += std::string(1, kCr) + kSoh + "FMPT " + IntToText(origin.point);
    if (to.point != 0) pass.kludgeText += std::string(1, kCr) + kSoh + "TOPT " + IntToText(to.point);
  } else {
    pass.kludgeText = "AREA:" + UpperCase(s.area);
  }
  h.productData1 = s.areaAttributes;
  pass.kludgeText += std::string(1, kCr) + kSoh + "MSGID: " + s.frommsgid + " ";
  pass.serialPosition = pass.kludgeText.size();
  h.password = Cut(s.packetPassword, 8);
  pass.kludgeText += std::string(1, kCr) + kSoh + "PID: " + kPidKludgeText + kCr;
  pass.header = h;
}

void AppendToMessage(PostingPass& pass, std::string_view text) {
  pass.buffer.append(text);
  pass.messageSize += static_cast<int64_t>(text.size());
}

std::string FtsDateText(RunContext& ctx, uint32_t& counter) {
  const LocalDateTime now = ctx.platform.Now();
  const CalendarRecord today{now.year, now.month, now.day, now.hour, now.minute, now.second};
  // Through seconds since 1970, so that the added seconds carry into the
  // minutes, hours and days.
  const CalendarRecord t = SecondsToDate(
      static_cast<int32_t>(static_cast<uint32_t>(DateToSeconds(today)) + counter));
  ++counter;
  const int month = std::clamp(t.month, 1, 12);
  return IntToText(t.day, 2) + " " + std::string(kMonthNames[static_cast<std::size_t>(month - 1)]) + " " + IntToText(t.year % 100, 2) + "  " +
         IntToText(t.hour, 2) + ":" + IntToText(t.minute, 2) + ":" + IntToText(t.second, 2);
}

std::string NewMessageSerial(RunContext& ctx) {
  return SerialText(SerialValue(ctx));
}

int32_t PostReportFile(RunContext& ctx, const std::string& reportPath, bool enabled, bool joinNext,
                       bool isLast) {
  if (!enabled) return 1;
  PostingPass& pass = ctx.post.pass;
  pass.limit = static_cast<int64_t>(ctx.config.settings.messageSize) * 1024 -
               static_cast<int64_t>(kPacketHeaderSize);
  if (!pass.open) {
    pass.headerBuilt = false;
    pass.buffer.clear();
    if (!OpenPacket(ctx)) return 0;
  }
  int32_t result = 1;
  ReportLines report;
  if (report.Open(reportPath)) result = WriteReportMessages(ctx, report, joinNext, isLast);
  if (result != 0 && isLast) {
    if (!pass.buffer.empty() && ClosePart(ctx, false) != 0) result = 0;
    if (result != 0 && pass.packetLength > kEmptyPacketLength) {
      const std::string terminator(2, '\0');
      if (WriteToPacket(pass, terminator) != 0 || !CommitPacket(pass)) result = 0;
    } else {
      result = 0;
    }
  }
  if (result == 0 && pass.open) DropPacket(ctx);
  return result;
}

}  // namespace qorva
