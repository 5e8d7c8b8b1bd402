#include "house/tmail_history.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/calendar.h"
#include "core/fatal.h"
#include "core/run_context.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// A 2-byte header, then records of 100 bytes; the fields used are
// little-endian 32-bit numbers.
constexpr int64_t kHeaderSize = 2;
constexpr int64_t kRecordSize = 100;
constexpr int64_t kTimeField = 8;
constexpr int64_t kFirstOffsetField = 28;
constexpr int64_t kSecondOffsetField = 32;
// "DD/MM HH:MM:SS" at the start of a T-Mail log line.
constexpr std::size_t kLinePrefixLength = 14;

uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool ReadAt(int fd, void* data, std::size_t size, int64_t offset) {
  return ::pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// "DD/MM HH:MM:SS" with digits where the numbers stand.
bool IsTmailTimePrefix(std::string_view text) {
  static constexpr std::string_view kShape = "99/99 99:99:99";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '9' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

bool HistoryBelongsToLog(RunContext& ctx, const std::string& historyFile, int logFd) {
  int fd = -1;
  if (OpenInput(historyFile, fd) != 0) return false;
  struct stat st {};
  int64_t records = ::fstat(fd, &st) == 0 ? (st.st_size - kHeaderSize) / kRecordSize : 0;
  unsigned char record[kRecordSize];
  bool read = records > 0 &&
              ReadAt(fd, record, sizeof record, kHeaderSize + (records - 1) * kRecordSize);
  ::close(fd);
  if (!read) return false;
  char prefix[kLinePrefixLength];
  int64_t lineOffset = static_cast<int32_t>(ReadLe32(record + kFirstOffsetField));
  if (lineOffset < 0 || !ReadAt(logFd, prefix, sizeof prefix, lineOffset)) return false;
  std::string_view text(prefix, sizeof prefix);
  if (!IsTmailTimePrefix(text)) return false;
  // The line carries no year: the year rule of all log lines applies.
  uint32_t lineTime = static_cast<uint32_t>(DateTimeToSeconds(text, ctx.platform.Now())) + 2;
  return lineTime == ReadLe32(record + kTimeField);
}

void CorrectHistory(RunContext& ctx, const std::string& historyFile, int64_t cut) {
  int fd = -1;
  if (OpenExistingForUpdate(historyFile, fd) != 0) return;
  unsigned char record[kRecordSize];
  for (int64_t at = kHeaderSize; ReadAt(fd, record, sizeof record, at); at += kRecordSize) {
    for (int64_t field : {kFirstOffsetField, kSecondOffsetField}) {
      // The mailer keeps its offsets as signed numbers.
      int64_t value = static_cast<int32_t>(ReadLe32(record + field)) - cut;
      WriteLe32(record + field, static_cast<uint32_t>(value < 0 ? 0 : value));
    }
    // Only the two offsets are written back: the rest of the record stays
    // as the mailer left it.
    if (::pwrite(fd, record + kFirstOffsetField, 8, static_cast<off_t>(at + kFirstOffsetField)) != 8) {
      int err = DosErrorFromErrno(errno);
      ::close(fd);
      EndOnIoFailure(ctx, historyFile, err);
    }
  }
  if (::close(fd) != 0) ctx.console.WriteLine("[?] Can't close " + historyFile);
}

}  // namespace qorva
