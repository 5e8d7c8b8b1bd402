#include "logs/line_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "logs/scan_pipe.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// A log that cannot be opened is asked for again once a second; after this
// many failed attempts in a row the scan gives up on it.
constexpr int kOpenAttempts = 10;

[[noreturn]] void LogReadFailure(ScanDiagnostics& diagnostics, int error, const std::string& path) {
  diagnostics.Fail("Log read error " + IntToText(error) + ": " + path);
  std::abort();  // not reached: Fail ends the run with the fatal-exit error
}

// Opens the log for the whole scan. Only a plain file is read: a named pipe
// or a device would never end (O_NONBLOCK keeps the open itself from
// waiting for a pipe's writer). Its size now is where the scan stops.
bool OpenLog(ScanDiagnostics& diagnostics, LineSource& source) {
  for (int attempt = 1;; ++attempt) {
    FileHandle file;
    if (OpenInput(source.path, file) == 0) {
      FileStatus status;
      const int err = file.Status(status);
      if (err != 0) LogReadFailure(diagnostics, err, source.path);
      source.file = std::move(file);
      source.opened = status;
      source.limit = status.size;
      return true;
    }
    if (attempt >= kOpenAttempts) {
      source.gaveUp = true;
      return false;
    }
    diagnostics.Pause(100);
  }
}

// Reads into `buffer` at `offset` until it is full or the file ends; the
// number of bytes read.
std::size_t ReadAt(ScanDiagnostics& diagnostics, const LineSource& source, char* buffer, std::size_t size,
                   int64_t offset) {
  std::size_t got = 0;
  const int err = source.file.ReadAt(offset, buffer, size, got);
  if (err != 0) LogReadFailure(diagnostics, err, source.path);
  return got;
}

// True when the open file still holds, where they were read, the log's first
// bytes and the bytes of the last block up to the end: a log truncated and
// written again during the scan shows other bytes there.
bool StillHoldsWhatWasRead(ScanDiagnostics& diagnostics, const LineSource& reader) {
  FileStatus status;
  const int err = reader.file.Status(status);
  if (err != 0) LogReadFailure(diagnostics, err, reader.path);
  if (status.size < reader.limit) return false;
  char sample[kLogSampleSize];
  if (ReadAt(diagnostics, reader, sample, reader.head.size(), 0) != reader.head.size() ||
      std::memcmp(sample, reader.head.data(), reader.head.size()) != 0) {
    return false;
  }
  const std::size_t tail = std::min(reader.blockLength, kLogSampleSize);
  // An empty log has no last block to compare (and no buffer behind it).
  if (tail == 0) return true;
  const char* expected = reader.block.data() + reader.blockLength - tail;
  return ReadAt(diagnostics, reader, sample, tail, reader.limit - static_cast<int64_t>(tail)) == tail &&
         std::memcmp(sample, expected, tail) == 0;
}

// True when the path still names the file that was opened.
bool PathNamesOpenedFile(const LineSource& reader) {
  FileStatus status;
  return GetFileStatus(reader.path, status) == 0 && status.SameFile(reader.opened);
}

// The end of the scan: checks that the log is still what was read, closes
// it and gives the block back; the position becomes -1.
void FinishReading(ScanDiagnostics& diagnostics, LineSource& reader) {
  if (reader.file.IsOpen() && reader.change == LogChange::kNone) {
    if (!StillHoldsWhatWasRead(diagnostics, reader)) {
      reader.change = LogChange::kShrank;
    } else if (!PathNamesOpenedFile(reader)) {
      reader.change = LogChange::kReplaced;
    }
  }
  CloseLineSource(reader);
  reader.position = -1;
}

// Reads the next block, never past the size the log had when it was opened.
// Returns false at the end (the position is then -1).
bool ReadBlock(ScanDiagnostics& diagnostics, LineSource& reader) {
  if (reader.position < 0) return false;
  if (!reader.file.IsOpen()) {
    if (reader.position > 0 || !OpenLog(diagnostics, reader)) {
      reader.position = -1;
      return false;
    }
  }
  if (reader.position >= reader.limit) {
    FinishReading(diagnostics, reader);
    return false;
  }
  if (reader.block.size() < kLogBlockSize) reader.block.resize(kLogBlockSize);
  const std::size_t want =
      static_cast<std::size_t>(std::min<int64_t>(reader.limit - reader.position, kLogBlockSize));
  const std::size_t got = ReadAt(diagnostics, reader, reader.block.data(), want, reader.position);
  if (got < want) {
    // The log got shorter than it was when the scan began.
    reader.change = LogChange::kShrank;
    FinishReading(diagnostics, reader);
    return false;
  }
  if (reader.position == 0) reader.head.assign(reader.block.data(), std::min(got, kLogSampleSize));
  reader.blockLength = got;
  reader.cursor = 0;
  reader.position += static_cast<int64_t>(got);
  return true;
}

// Finds the first CR or LF in [from, end), or nullptr. Log lines are
// short: eight bytes are tested at a time rather than calling memchr twice
// per line.
const char* FindLineEnd(const char* from, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = from;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t lf = word ^ (kOnes * '\n');
    const uint64_t cr = word ^ (kOnes * '\r');
    // A byte of `lf` or `cr` is zero where the word holds LF or CR; the
    // test below marks the first such byte exactly (later marks may be
    // false, but only the first one is used).
    const uint64_t marks = ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
    if (marks != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(marks) / 8);
      } else {
        break;  // the byte loop below finds it
      }
    }
  }
  for (; p < end; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return nullptr;
}

}  // namespace

void CloseLineSource(LineSource& reader) {
  reader.file.Reset();
  reader.blockLength = 0;
  reader.cursor = 0;
  std::vector<char>().swap(reader.block);
}

void ResetLineSource(LineSource& reader, const std::string& path) {
  CloseLineSource(reader);
  reader.path = ResolveCaseInsensitive(path);
  reader.limit = -1;
  reader.position = 0;
  reader.skipLineFeed = false;
  reader.gaveUp = false;
  reader.change = LogChange::kNone;
  reader.carry.clear();
  reader.head.clear();
}

bool NextLineView(LineSource& reader, ScanDiagnostics& diagnostics, std::string_view& line) {
  bool carrying = false;  // the line began in an earlier block and is collected in `carry`
  for (;;) {
    if (reader.cursor >= reader.blockLength) {
      if (!carrying) reader.carry.clear();
      if (!ReadBlock(diagnostics, reader)) return false;  // an unterminated last line is dropped
    }
    const char* data = reader.block.data();
    const char* from = data + reader.cursor;
    const char* end = data + reader.blockLength;
    if (reader.skipLineFeed) {
      reader.skipLineFeed = false;
      if (*from == '\n') {
        ++reader.cursor;
        continue;
      }
    }
    const char* stop = FindLineEnd(from, end);
    const std::size_t length = static_cast<std::size_t>((stop != nullptr ? stop : end) - from);
    if (stop == nullptr) {
      // The line goes on in the next block: keep what fits of it.
      if (!carrying) reader.carry.clear();
      carrying = true;
      if (reader.carry.size() < kMaxLogLine) {
        reader.carry.append(from, std::min(length, kMaxLogLine - reader.carry.size()));
      }
      reader.cursor = reader.blockLength;
      continue;
    }
    reader.skipLineFeed = *stop == '\r';
    reader.cursor += length + 1;
    if (carrying) {
      if (reader.carry.size() < kMaxLogLine) {
        reader.carry.append(from, std::min(length, kMaxLogLine - reader.carry.size()));
      }
      line = reader.carry;
    } else {
      line = std::string_view(from, std::min(length, kMaxLogLine));
    }
    return true;
  }
}

LineSource::~LineSource() { CloseLineSource(*this); }

}  // namespace qorva
