#pragma once
// The records of the work files, sessions and file transfers, and the
// per-node summaries the reports build in memory. In memory they are
// plain structs; on disk they have fixed little-endian layouts, converted
// field by field by the Encode/Decode functions below (never by dumping a
// struct). Strings on disk are length-prefixed: a string[n] field takes n+1
// bytes, a length byte and n bytes of text; unused bytes are written as 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/address.h"
#include "logs/failure_reason.h"

namespace qorva {

// SessionRecord.flags
inline constexpr uint16_t kProtected = 0x0001;    // password protected session
inline constexpr uint16_t kBadPassword = 0x0002;  // the remote gave a wrong password
inline constexpr uint16_t kSuccess = 0x0004;      // ended without any failure mark
inline constexpr uint16_t kEmsi = 0x0008;         // EMSI handshake
inline constexpr uint16_t kProtocolMask = 0x0070; // transfer protocol code, bits 4-6
inline constexpr int kProtocolShift = 4;
inline constexpr uint16_t kUnlisted = 0x0080;     // remote not in the nodelist
inline constexpr uint16_t kIncoming = 0x0100;     // the remote called this system
inline constexpr uint16_t kExtFreq = 0x0400;      // request answered by an external processor
inline constexpr uint16_t kBinkp = 0x0800;        // binkp session

// Protocol codes kept in bits 4-6 of the flags.
inline constexpr int kProtocolNone = 0;
inline constexpr int kProtocolZModem = 1;
inline constexpr int kProtocolZedZap = 2;
inline constexpr int kProtocolDirZap = 3;
inline constexpr int kProtocolJanus = 4;
inline constexpr int kProtocolHydra = 5;
inline constexpr int kProtocolHydraHdx = 6;
inline constexpr int kProtocolXModem = 7;

inline int SessionProtocol(uint16_t flags) { return (flags & kProtocolMask) >> kProtocolShift; }
inline uint16_t WithProtocol(uint16_t flags, int protocol) {
  return static_cast<uint16_t>((flags & ~kProtocolMask) | ((protocol << kProtocolShift) & kProtocolMask));
}

// SessionRecord.speed special values; other values are modem bit/s.
inline constexpr int32_t kSpeedUnknown = 0;
inline constexpr int32_t kSpeedTcpIp = 1;
inline constexpr int32_t kSpeedBinkp = 2;
inline constexpr int32_t kSpeedUnreadable = -1;

// Transfer rates are bytes per second in 32 bits. The lowest rate of a
// session or node starts at -1, which compared as an unsigned number is
// above every real rate, so it never wins and stays apart from them.
inline constexpr int32_t kNoMinCps = -1;

// A rate compared as the unsigned number it is stored as.
inline uint32_t RateKey(int32_t rate) { return static_cast<uint32_t>(rate); }

inline constexpr std::size_t kSysopLength = 24;
inline constexpr std::size_t kMailerLength = 50;
inline constexpr std::size_t kFileNameLength = 12;

// An address on disk: the four parts as 32-bit numbers.
inline constexpr std::size_t kAddressSize = 16;

// One mailer session. All times are seconds since 1970-01-01 local time.
struct SessionRecord {
  FtnAddress remote{};      // all zero: unknown; zone < 1: kZoneExternal/Human/Sysop
  int64_t received = 0;     // bytes received
  int64_t sent = 0;         // bytes sent
  int32_t online = 0;       // seconds on line
  int32_t startTime = 0;    // time of the session's first line
  int32_t endTime = 0;      // time of the session's last line
  int32_t speed = 0;        // kSpeed... or modem bit/s
  uint16_t flags = 0;       // kProtected, kSuccess, ...
  int32_t minCps = kNoMinCps;  // lowest rate of a completed file, compared unsigned
  int32_t maxCps = 0;       // highest rate of a completed file; 0 none
  std::string sysop;        // at most 24 bytes
  std::string mailer;       // at most 50 bytes
  // The sysop and mailer as the remote sent them when that was UTF-8 (at
  // most 24 and 50 characters), else empty; `sysop` and `mailer` hold
  // their code page 866 forms. Kept by the archive, not in the work files.
  std::string sysopUtf8;
  std::string mailerUtf8;
  // The remote's software as the log gives it (binkd's "VER" text, the
  // text behind T-Mail's "using"), before `twitinfo`: at most 50
  // characters, UTF-8 when the remote sent it so. Kept by the archive.
  std::string version;
  // Why a session without kSuccess failed, and for kOther the log's text
  // (at most kFailureTextLength bytes).
  FailureReason failureReason = FailureReason::kNone;
  std::string failureText;

  static constexpr std::size_t kSize = 134 + 1 + 1 + kFailureTextLength;
};

// What became of a file transfer.
enum class FileEnd : uint8_t {
  kDone = 0,         // sent or received whole
  kSkipped = 1,      // put off by one side; it comes again later
  kRefused = 2,      // turned down for good
  kInterrupted = 3,  // broken off, or under way when its session ended
  kUnfinished = 4,   // still under way when the log ended
};
inline constexpr int kFileEndCount = 5;

// The English name of an outcome ("done", "skipped", ...).
std::string_view FileEndName(FileEnd end);

// One file sent or received.
struct FileRecord {
  std::string name;         // at most 12 bytes
  int32_t startTime = 0;    // time of the line minus the transfer seconds
  int32_t endTime = 0;      // time of the file's log line
  int64_t size = 0;         // -1 when the log gives none
  int64_t bytes = 0;        // moved bytes; negative when the transfer failed
  uint8_t inbound = 0;      // 1 received, 0 sent
  int64_t moved = 0;        // bytes that actually went over the line (0 unknown)
  FileEnd outcome = FileEnd::kDone;

  static constexpr std::size_t kSize = 47;
};

// Totals of one remote address, built from the stored sessions before the
// reports, in ascending address order.
struct NodeSummary {
  FtnAddress address{};
  int32_t duration = 0;     // sum of endTime - startTime
  int32_t online = 0;       // sum of the time basis of sessions with zone >= 1
  int64_t received = 0;
  int64_t sent = 0;
  int32_t inCalls = 0;
  int32_t outCalls = 0;
  int32_t sessions = 0;     // counted sessions
  uint16_t sessionFlags = 0;  // OR of Protected, BadPassword, Success; ExtFreq as bit 3
  int32_t minCps = kNoMinCps;  // lowest minCps compared unsigned
  int32_t maxCps = 0;
  std::string sysop;        // last non-empty sysop, at most 24 bytes
  std::string mailer;       // last non-empty mailer, at most 50 bytes
};

// The remote's sysop, and its mailer and version, from the texts a log gave
// (UTF-8 as the remote sent them, or code page 866), cut: the record's code
// page 866 forms and, for UTF-8, the texts themselves. The mailer is the
// version with the `twitinfo` rules applied (none when `rules` is empty).
void SetSessionSysop(SessionRecord& record, std::string_view sysop);
void SetSessionMailer(SessionRecord& record, std::string_view version, std::string_view rules);

// Ordering of addresses in the summaries and the file-node list: zone, then
// net, node, point, each compared as a signed number (so the special
// zones come first and every part sorts over its whole range). Negative, zero or
// positive like memcmp.
int CompareAddresses(const FtnAddress& a, const FtnAddress& b);

// Conversions to and from the on-disk layouts. `out`/`in` point at exactly
// the record's kSize bytes. Decoding never reads past kSize, whatever the
// length bytes say (a length above the field's maximum is cut to it).
void EncodeSession(const SessionRecord& record, uint8_t* out);
void DecodeSession(const uint8_t* in, SessionRecord& record);
void EncodeFileRecord(const FileRecord& record, uint8_t* out);
void DecodeFileRecord(const uint8_t* in, FileRecord& record);

}  // namespace qorva
