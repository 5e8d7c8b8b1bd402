#include "house/tmail_history.h"

#include <string_view>

#include "core/calendar.h"
#include "core/date_clock.h"
#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/little_endian.h"
#include "house/house_run.h"
#include "house/named_file.h"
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

// Whether all `size` bytes at `offset` could be read.
bool ReadAt(const FileHandle& file, void* data, std::size_t size, int64_t offset) {
  std::size_t got = 0;
  return file.ReadAt(offset, data, size, got) == 0 && got == size;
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

bool HistoryBelongsToLog(HouseRun& ctx, const std::string& historyFile, const FileHandle& log) {
  FileHandle history;
  std::string target;
  if (OpenNamedFile(ctx, historyFile, false, history, target) != NamedFileResult::kOpened) return false;
  FileStatus st;
  int64_t records = history.Status(st) == 0 ? (st.size - kHeaderSize) / kRecordSize : 0;
  unsigned char record[kRecordSize];
  bool read = records > 0 &&
              ReadAt(history, record, sizeof record, kHeaderSize + (records - 1) * kRecordSize);
  history.Close();
  if (!read) return false;
  char prefix[kLinePrefixLength];
  int64_t lineOffset = static_cast<int32_t>(LoadLe32(record + kFirstOffsetField));
  if (lineOffset < 0 || !ReadAt(log, prefix, sizeof prefix, lineOffset)) return false;
  std::string_view text(prefix, sizeof prefix);
  if (!IsTmailTimePrefix(text)) return false;
  // The line carries no year: the date clock places it as it places the
  // live log's lines, against today.
  uint32_t lineTime = static_cast<uint32_t>(DateTimeToSeconds(text, ctx.platform.Now())) + 2;
  return lineTime == LoadLe32(record + kTimeField);
}

void CorrectHistory(HouseRun& ctx, const std::string& historyFile, int64_t cut) {
  FileHandle history;
  std::string target;
  if (OpenNamedFile(ctx, historyFile, true, history, target) != NamedFileResult::kOpened) return;
  unsigned char record[kRecordSize];
  for (int64_t at = kHeaderSize; ReadAt(history, record, sizeof record, at); at += kRecordSize) {
    for (int64_t field : {kFirstOffsetField, kSecondOffsetField}) {
      // The mailer keeps its offsets as signed numbers.
      int64_t value = static_cast<int32_t>(LoadLe32(record + field)) - cut;
      StoreLe32(record + field, static_cast<uint32_t>(value < 0 ? 0 : value));
    }
    // Only the two offsets are written back: the rest of the record stays
    // as the mailer left it.
    if (int err = history.WriteAt(at + kFirstOffsetField, record + kFirstOffsetField, 8); err != 0) {
      history.Close();
      EndOnIoFailure(ctx.diagnostics, historyFile, err);
    }
  }
  if (history.Close() != 0) ctx.diagnostics.ShowLine("[?] Can't close " + historyFile);
}

}  // namespace qorva
