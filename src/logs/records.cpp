/*
 * Turns session and file records into fixed byte layouts and back, and fills the sysop and mailer
 * texts of a session. Each Encode function writes its fields at constant offsets through the Put
 * helpers, and the matching Decode reads the same offsets through the Get helpers, so a changed
 * offset or width must be changed in both. The helpers work byte-wise in little-endian order, so
 * fields need no alignment. None of the functions here keeps state between calls.
 */
#include "logs/records.h"

#include <algorithm>
#include <cstring>

#include "core/cp866.h"
#include "core/little_endian.h"
#include "logs/tmail_parser.h"
#include "core/text.h"

namespace qorva {

namespace {

void PutInt16(uint8_t* out, int16_t value) { StoreLe16(out, static_cast<uint16_t>(value)); }

void PutInt32(uint8_t* out, int32_t value) { StoreLe32(out, static_cast<uint32_t>(value)); }

void PutInt64(uint8_t* out, int64_t value) {
  auto v = static_cast<uint64_t>(value);
  PutInt32(out, static_cast<int32_t>(static_cast<uint32_t>(v)));
  PutInt32(out + 4, static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

int16_t GetInt16(const uint8_t* in) { return static_cast<int16_t>(LoadLe16(in)); }

int32_t GetInt32(const uint8_t* in) { return static_cast<int32_t>(LoadLe32(in)); }

int64_t GetInt64(const uint8_t* in) {
  // Going through uint32_t stops sign extension. For 0x1FFFFFFFF the low half reads as -1; widened
  // directly it would set all 64 bits, and the OR would lose the high half.
  const uint64_t low = static_cast<uint32_t>(GetInt32(in));
  const uint64_t high = static_cast<uint32_t>(GetInt32(in + 4));
  return static_cast<int64_t>(low | high << 32);
}

// string[max]: length byte, then `max` bytes, the unused ones zero.
void PutText(uint8_t* out, const std::string& text, std::size_t max) {
  // Longer text is cut by bytes: 30 bytes into a 24-byte field store length 24 and the first 24
  // bytes.
  std::size_t length = std::min(text.size(), max);
  out[0] = static_cast<uint8_t>(length);
  std::memcpy(out + 1, text.data(), length);
  // Every text of a record comes from a log: what a remote sent reaches the
  // reports, the console and the posted messages only through here.
  ReplaceControlCharacters(reinterpret_cast<char*>(out + 1), length);
  // Clears what the caller's buffer held behind the text, so equal records give equal bytes; a
  // full field leaves nothing to clear.
  std::memset(out + 1 + length, 0, max - length);
}

void GetText(const uint8_t* in, std::string& text, std::size_t max) {
  std::size_t length = std::min<std::size_t>(in[0], max);
  text.assign(reinterpret_cast<const char*>(in + 1), length);
}

void PutAddress(uint8_t* out, const FtnAddress& a) {
  PutInt32(out, a.zone);
  PutInt32(out + 4, a.net);
  PutInt32(out + 8, a.node);
  PutInt32(out + 12, a.point);
}

void GetAddress(const uint8_t* in, FtnAddress& a) {
  a.zone = GetInt32(in);
  a.net = GetInt32(in + 4);
  a.node = GetInt32(in + 8);
  a.point = GetInt32(in + 12);
}

}  // namespace

// Compares rather than subtracts, since the difference of two 32-bit parts can overflow and turn
// the order round.
int CompareAddresses(const FtnAddress& a, const FtnAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone ? -1 : 1;
  if (a.net != b.net) return a.net < b.net ? -1 : 1;
  if (a.node != b.node) return a.node < b.node ? -1 : 1;
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  return 0;
}

// The fields are packed without gaps: the two flag bytes at 48 put minCps at 50, and the sysop
// takes 1 + 24 bytes from 58, so the mailer starts at 83.
void EncodeSession(const SessionRecord& r, uint8_t* out) {
  PutAddress(out, r.remote);
  PutInt64(out + 16, r.received);
  PutInt64(out + 24, r.sent);
  PutInt32(out + 32, r.online);
  PutInt32(out + 36, r.startTime);
  PutInt32(out + 40, r.endTime);
  PutInt32(out + 44, r.speed);
  PutInt16(out + 48, static_cast<int16_t>(r.flags));
  PutInt32(out + 50, r.minCps);
  PutInt32(out + 54, r.maxCps);
  PutText(out + 58, r.sysop, kSysopLength);
  PutText(out + 83, r.mailer, kMailerLength);
  out[134] = static_cast<uint8_t>(r.failureReason);
  PutText(out + 135, r.failureText, kFailureTextLength);
}

// Leaves sysopUtf8, mailerUtf8 and version as they were, because the layout has no place for them;
// a reused record keeps its old values there.
void DecodeSession(const uint8_t* in, SessionRecord& r) {
  GetAddress(in, r.remote);
  r.received = GetInt64(in + 16);
  r.sent = GetInt64(in + 24);
  r.online = GetInt32(in + 32);
  r.startTime = GetInt32(in + 36);
  r.endTime = GetInt32(in + 40);
  r.speed = GetInt32(in + 44);
  r.flags = static_cast<uint16_t>(GetInt16(in + 48));
  r.minCps = GetInt32(in + 50);
  r.maxCps = GetInt32(in + 54);
  GetText(in + 58, r.sysop, kSysopLength);
  GetText(in + 83, r.mailer, kMailerLength);
  r.failureReason = in[134] <= kFailureReasonCount ? static_cast<FailureReason>(in[134]) : FailureReason::kOther;
  GetText(in + 135, r.failureText, kFailureTextLength);
}

void SetSessionSysop(SessionRecord& record, std::string_view sysop) {
  RemoteText text = ReadRemoteText(sysop, kSysopLength);
  record.sysop = std::move(text.cp866);
  record.sysopUtf8 = std::move(text.utf8);
}

void SetSessionMailer(SessionRecord& record, std::string_view version, std::string_view rules) {
  RemoteText text = ReadRemoteText(rules.empty() ? std::string(version) : ApplyTwitInfo(rules, version), kMailerLength);
  record.mailer = std::move(text.cp866);
  record.mailerUtf8 = std::move(text.utf8);
  // Taken from the argument, not from the mailer text above, so the rules never alter it.
  record.version = CutRemoteText(version, kMailerLength);
}

// The name takes 1 + 12 bytes, which puts startTime at 13; the outcome at 46 is the last of the 47
// bytes.
void EncodeFileRecord(const FileRecord& r, uint8_t* out) {
  PutText(out, r.name, kFileNameLength);
  PutInt32(out + 13, r.startTime);
  PutInt32(out + 17, r.endTime);
  PutInt64(out + 21, r.size);
  PutInt64(out + 29, r.bytes);
  out[37] = r.inbound;
  PutInt64(out + 38, r.moved);
  out[46] = static_cast<uint8_t>(r.outcome);
}

void DecodeFileRecord(const uint8_t* in, FileRecord& r) {
  GetText(in, r.name, kFileNameLength);
  r.startTime = GetInt32(in + 13);
  r.endTime = GetInt32(in + 17);
  r.size = GetInt64(in + 21);
  r.bytes = GetInt64(in + 29);
  r.inbound = in[37];
  r.moved = GetInt64(in + 38);
  // A byte of 5 or more names no outcome and is read as interrupted, so the enum never holds an
  // unknown value.
  r.outcome = in[46] < kFileEndCount ? static_cast<FileEnd>(in[46]) : FileEnd::kInterrupted;
}

std::string_view FileEndName(FileEnd end) {
  switch (end) {
    case FileEnd::kDone: return "done";
    case FileEnd::kSkipped: return "skipped";
    case FileEnd::kRefused: return "refused";
    case FileEnd::kInterrupted: return "interrupted";
    case FileEnd::kUnfinished: return "unfinished";
  }
  // Reached only by a value outside the enumerators; it gets the same meaning DecodeFileRecord
  // gives an unknown byte.
  return "interrupted";
}

}  // namespace qorva
