#include "post/packet_writer.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "config/address.h"
#include "core/calendar.h"
#include "core/diagnostics.h"
#include "core/month_names.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "post/message_serials.h"
#include "post/post_run.h"
#include "post/posting_record.h"

namespace qorva {
namespace {

// FTS-0001 field lengths of the names in a packed message.
constexpr std::size_t kNameMax = 35;
constexpr std::size_t kSubjectMax = 71;
// Added to the clock for the packet names, so that they differ from those of
// other programs started at the same moment.
constexpr uint32_t kSerialBase = 1708041075;
// Names tried for a packet before the pass gives up: each one taken already
// moves the packet to the next serial.
constexpr int kPacketNameAttempts = 4096;
// The character set of the message text (FTS-5003): the reports are code
// page 866 throughout.
constexpr const char* kCharsetKludge = "CHRS: CP866 2";
// Program name and version in the Via line of netmail (FTS-4009).
constexpr const char* kViaProgram = "QORVA 0.34";
constexpr char kCr = '\r';
constexpr char kSoh = '\x01';
// Right- and left-pointing triangles of code page 866, around the lines that
// say a message is continued.
constexpr char kRightTriangle = '\x10';
constexpr char kLeftTriangle = '\x11';

// The clock in hundredths plus the section's message counter: the name of a
// new packet.
uint32_t SerialValue(const PostRun& ctx) {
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

FtnAddress PostingAddress(const PostRun& ctx, const std::string& text) {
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

// Records why the pass failed: what could not be done, where, and the
// system's reason.
bool Fail(PostingPass& pass, const std::string& what, int dosError) {
  pass.failure = what + ": " + DosErrorText(dosError);
  return false;
}

// The directory the packets go to, as shown in messages.
std::string PacketDirectory(const PostRun& ctx) {
  const std::string& dir = ctx.config.settings.areapath;
  return dir.empty() ? std::string("./") : dir;
}

int WriteToPacket(PostRun& ctx, std::string_view bytes) {
  PostingPass& pass = ctx.post.pass;
  const int err = pass.packet.Write(bytes);
  if (err == 0) {
    pass.packetLength += static_cast<int64_t>(bytes.size());
  } else {
    Fail(pass, "Can't write the packet " + pass.packet.path(), err);
  }
  return err;
}

// Starts the pass's packet: a new temporary file in the packet directory,
// readable by the owner and the group at most (the packet carries the link
// password). Temporaries that a run killed part-way left there go first.
bool OpenPacket(PostRun& ctx) {
  PostingPass& pass = ctx.post.pass;
  const std::string dir = PacketDirectory(ctx);
  if (const int removed = RemoveStaleTemporaries(dir); removed > 0)
    ctx.diagnostics.Note(2, "Removed " + IntToText(removed) + " unfinished packet(s) of an earlier run in " + dir);
  pass.packetLength = 0;
  pass.messages = 0;
  pass.packetPath.clear();
  pass.nameSerial = SerialValue(ctx);
  if (const int err = pass.packet.Create(dir, kTemporaryPrefix, 0640); err != 0)
    return Fail(pass, "Can't create a packet in " + dir, err);
  pass.open = true;
  return true;
}

// Gives up the pass: the temporary file goes, nothing else is touched.
void DropPacket(PostRun& ctx) {
  PostingPass& pass = ctx.post.pass;
  const std::string temporary = pass.packet.path();
  if (pass.packet.Discard() != 0) ctx.diagnostics.Note(2, "Can't erase " + temporary);
  pass.open = false;
  pass.headerBuilt = false;
  pass.buffer.clear();
}

// Puts the finished packet in place under a name no entry has: the name from
// the clock, or the next serial while a name is taken. The MSGID counter is
// saved first, so that the serials of a packet a tosser can see are never
// handed out again.
bool PlacePacket(PostRun& ctx) {
  PostingPass& pass = ctx.post.pass;
  if (const int err = SaveMessageSerials(ctx); err != 0)
    return Fail(pass, "Can't save the message serial counter " + MessageSerialPath(ctx), err);
  const std::string dir = PacketDirectory(ctx);
  const uint32_t first = pass.nameSerial;
  // The posting record tells a run after a stop whether this packet got
  // to its name.
  const std::string temporary = pass.packet.path();
  FileStatus status;
  const bool recorded = !ctx.post.recordKey.empty() && pass.packet.Status(status) == 0;
  if (recorded) NotePosting(ctx, ctx.post.recordKey, temporary, status, false, "");
  for (int attempt = 0; attempt < kPacketNameAttempts; ++attempt) {
    const std::string name = dir + SerialText(first + static_cast<uint32_t>(attempt)) + ".PKT";
    const int err = pass.packet.CommitNew(name);
    if (err == 0) {
      pass.open = false;
      pass.headerBuilt = false;
      pass.packetPath = name;
      if (recorded) NotePosting(ctx, ctx.post.recordKey, temporary, status, true, name);
      return true;
    }
    if (err != kDosFileExists) return Fail(pass, "Can't put the packet in place as " + name, err);
  }
  return Fail(pass, "No free packet name in " + dir, kDosFileExists);
}

// One report line as message text: at most 255 characters, and a NUL byte,
// which would end the message text inside the packet, becomes a blank.
std::string MessageLine(std::string line) {
  CutInPlace(line, kMaxText);
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

// The report's text as its writer produced it, handed out line by line; a
// line ends at LF, CR LF or CR. The writer knows from AtEnd whether more
// lines follow.
class ReportLines {
 public:
  explicit ReportLines(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::string Take() {
    const std::size_t end = std::min(text_.find_first_of("\r\n", pos_), text_.size());
    std::string line(text_.substr(pos_, end - pos_));
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Ends the open message part: the line saying that the report goes on in
// the next message, the tear line, the Origin and SEEN-BY lines (echomail)
// or the Via line (netmail), and the end of the text; then writes it.
int ClosePart(PostRun& ctx, bool moreLines) {
  const SectionSettings& s = ctx.config.settings;
  PostingPass& pass = ctx.post.pass;
  std::string closing;
  if (moreLines) {
    closing += std::string(1, kRightTriangle) + " " + ctx.catalogue.Text(6) + " " + kLeftTriangle + kCr;
  }
  closing += std::string(1, kCr) + "--- " + s.tearline + kCr;
  if (s.netmail) {
    closing += std::string(1, kSoh) + "Via " + s.frommsgid + " @" + UtcStampText(ctx) + " " + kViaProgram;
  } else {
    const FtnAddress a = PostingAddress(ctx, s.frommsgid);
    closing += " * Origin: " + s.origin + " (" + s.frommsgid + ")" + kCr + "SEEN-BY: " +
               IntToText(a.net) + "/" + IntToText(a.node);
  }
  closing += kCr;
  closing += '\0';
  AppendToMessage(pass, closing);
  int err = WriteToPacket(ctx, pass.buffer);
  if (err == 0) ++pass.messages;
  pass.buffer.clear();
  pass.messageSize = 0;
  return err;
}

// Reads one report file into the pass: opens message parts as needed, fills
// them up to the size limit and closes them. 0 on a write or read failure.
int32_t WriteReportMessages(PostRun& ctx, ReportLines& report, bool joinNext, bool isLast) {
  PostingPass& pass = ctx.post.pass;
  if (!pass.headerBuilt) {
    pass.messageSize = 0;
    pass.partNumber = 0;
    pass.buffer.clear();
    BuildMessageHeader(ctx);
    if (WriteToPacket(ctx, PacketHeaderBytes(pass.header)) != 0) return 0;
    pass.messageSize = static_cast<int64_t>(kPacketHeaderSize);
    pass.headerBuilt = true;
  }
  const std::string messageHeader = PackedMessageHeaderBytes(pass.header);
  while (!report.AtEnd()) {
    // A stop is heard before each message; the packet being written is a
    // temporary file that never takes its name then.
    ctx.diagnostics.Poll();
    if (pass.buffer.empty()) {
      if (WriteToPacket(ctx, messageHeader) != 0) return 0;
      pass.messageSize += static_cast<int64_t>(kPackedMessageHeaderSize);
      ++pass.partNumber;
      std::string text = pass.kludgeText;
      text.insert(pass.serialPosition, TakeMessageSerial(ctx));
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

void BuildMessageHeader(PostRun& ctx) {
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
  pass.kludgeText += std::string(1, kCr) + kSoh + "PID: " + kPidKludgeText + kCr + kSoh + kCharsetKludge + kCr +
                     kSoh + "TZUTC: " + UtcOffsetText(ctx.platform.UtcOffsetMinutes()) + kCr;
  pass.header = h;
}

void AppendToMessage(PostingPass& pass, std::string_view text) {
  pass.buffer.append(text);
  pass.messageSize += static_cast<int64_t>(text.size());
}

std::string FtsDateText(PostRun& ctx, uint32_t& counter) {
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

std::string NewMessageSerial(PostRun& ctx) {
  return SerialText(SerialValue(ctx));
}

int32_t PostReportFile(PostRun& ctx, const std::string& reportPath, bool enabled, bool joinNext,
                       bool isLast) {
  if (!enabled) return 1;
  PostingPass& pass = ctx.post.pass;
  pass.limit = static_cast<int64_t>(ctx.config.settings.messageSize) * 1024 -
               static_cast<int64_t>(kPacketHeaderSize);
  if (!pass.open) {
    pass.headerBuilt = false;
    pass.buffer.clear();
    pass.failure.clear();
    if (!OpenPacket(ctx)) return 0;
  }
  int32_t result = 1;
  // Only a report written in this run is posted, and only as it was written.
  const auto& written = ctx.writtenReports;
  if (const auto report = written.find(reportPath); report != written.end()) {
    ReportLines lines(report->second);
    result = WriteReportMessages(ctx, lines, joinNext, isLast);
  }
  if (result != 0 && isLast) {
    if (!pass.buffer.empty() && ClosePart(ctx, false) != 0) result = 0;
    // A pass without any message leaves no packet; that is no failure.
    if (result != 0 && pass.messages > 0) {
      const std::string terminator(2, '\0');
      if (WriteToPacket(ctx, terminator) != 0 || !PlacePacket(ctx)) result = 0;
    } else {
      result = 0;
    }
  }
  if (result == 0 && pass.open) DropPacket(ctx);
  return result;
}

std::string UtcOffsetText(int minutes) {
  const int size = minutes < 0 ? -minutes : minutes;
  return (minutes < 0 ? "-" : "") + IntToText(size / 60, 2) + IntToText(size % 60, 2);
}

std::string UtcStampText(PostRun& ctx) {
  const LocalDateTime now = ctx.platform.Now();
  const CalendarRecord local{now.year, now.month, now.day, now.hour, now.minute, now.second};
  const CalendarRecord t = SecondsToDate(DateToSeconds(local) - ctx.platform.UtcOffsetMinutes() * 60);
  return IntToText(t.year, 4) + IntToText(t.month, 2) + IntToText(t.day, 2) + "." + IntToText(t.hour, 2) +
         IntToText(t.minute, 2) + IntToText(t.second, 2) + ".UTC";
}

}  // namespace qorva
