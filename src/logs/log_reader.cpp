#include "logs/log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "platform/files.h"

namespace qorva {

namespace {

// A log that cannot be opened is asked for again once a second; after this
// many failed attempts in a row the scan gives up on it.
constexpr int kOpenAttempts = 10;

[[noreturn]] void LogReadFailure(RunContext& ctx, const char* what, const std::string& path) {
  FatalText(ctx, std::string("Log ") + what + " error " + IntToText(DosErrorFromErrno(errno)) +
                     ": " + path);
}

// Opens the log for the whole scan. Only a plain file is read: a named pipe
// or a device would never end (O_NONBLOCK keeps the open itself from
// waiting for a pipe's writer). Its size now is where the scan stops.
bool OpenLog(RunContext& ctx, LogReader& reader) {
  for (int attempt = 1;; ++attempt) {
    int fd = ::open(reader.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        ::close(fd);
        LogReadFailure(ctx, "read", reader.path);
      }
      if (S_ISREG(st.st_mode)) {
        reader.fd = fd;
        reader.device = st.st_dev;
        reader.inode = st.st_ino;
        reader.limit = static_cast<int64_t>(st.st_size);
        return true;
      }
      ::close(fd);
    }
    if (attempt >= kOpenAttempts) {
      reader.gaveUp = true;
      return false;
    }
    ctx.platform.Sleep(100);
  }
}

// Reads into `buffer` at `offset` until it is full or the file ends; the
// number of bytes read.
std::size_t ReadAt(RunContext& ctx, const LogReader& reader, char* buffer, std::size_t size, int64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(reader.fd, buffer + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) LogReadFailure(ctx, "read", reader.path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// True when the open file still holds, where they were read, the log's first
// bytes and the bytes of the last block up to the end: a log truncated and
// written again during the scan shows other bytes there.
bool StillHoldsWhatWasRead(RunContext& ctx, const LogReader& reader) {
  struct stat st {};
  if (::fstat(reader.fd, &st) != 0) LogReadFailure(ctx, "read", reader.path);
  if (static_cast<int64_t>(st.st_size) < reader.limit) return false;
  char sample[kLogSampleSize];
  if (ReadAt(ctx, reader, sample, reader.head.size(), 0) != reader.head.size() ||
      std::memcmp(sample, reader.head.data(), reader.head.size()) != 0) {
    return false;
  }
  const std::size_t tail = std::min(reader.blockLength, kLogSampleSize);
  // An empty log has no last block to compare (and no buffer behind it).
  if (tail == 0) return true;
  const char* expected = reader.block.data() + reader.blockLength - tail;
  return ReadAt(ctx, reader, sample, tail, reader.limit - static_cast<int64_t>(tail)) == tail &&
         std::memcmp(sample, expected, tail) == 0;
}

// True when the path still names the file that was opened.
bool PathNamesOpenedFile(const LogReader& reader) {
  struct stat st {};
  return ::stat(reader.path.c_str(), &st) == 0 && st.st_dev == reader.device && st.st_ino == reader.inode;
}

// The end of the scan: checks that the log is still what was read, closes
// it and gives the block back; the position becomes -1.
void FinishReading(RunContext& ctx, LogReader& reader) {
  if (reader.fd >= 0 && reader.change == LogChange::kNone) {
    if (!StillHoldsWhatWasRead(ctx, reader)) {
      reader.change = LogChange::kShrank;
    } else if (!PathNamesOpenedFile(reader)) {
      reader.change = LogChange::kReplaced;
    }
  }
  CloseLogReader(reader);
  reader.position = -1;
}

// Reads the next block, never past the size the log had when it was opened.
// Returns false at the end (the position is then -1).
bool ReadBlock(RunContext& ctx, LogReader& reader) {
  if (reader.position < 0) return false;
  if (reader.fd < 0) {
    if (reader.position > 0 || !OpenLog(ctx, reader)) {
      reader.position = -1;
      return false;
    }
  }
  if (reader.position >= reader.limit) {
    FinishReading(ctx, reader);
    return false;
  }
  if (reader.block.size() < kLogBlockSize) reader.block.resize(kLogBlockSize);
  const std::size_t want =
      static_cast<std::size_t>(std::min<int64_t>(reader.limit - reader.position, kLogBlockSize));
  const std::size_t got = ReadAt(ctx, reader, reader.block.data(), want, reader.position);
  if (got < want) {
    // The log got shorter than it was when the scan began.
    reader.change = LogChange::kShrank;
    FinishReading(ctx, reader);
    return false;
  }
  if (reader.position == 0) reader.head.assign(reader.block.data(), std::min(got, kLogSampleSize));
  reader.blockLength = got;
  reader.cursor = 0;
  reader.position += static_cast<int64_t>(got);
  return true;
}

// Finds the first CR or LF in [from, end).
const char* FindLineEnd(const char* from, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  const char* stop = lf != nullptr ? lf : end;
  const char* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(stop - from)));
  return cr != nullptr ? cr : lf;
}

}  // namespace

void CloseLogReader(LogReader& reader) {
  if (reader.fd >= 0) ::close(reader.fd);
  reader.fd = -1;
  reader.blockLength = 0;
  reader.cursor = 0;
  std::vector<char>().swap(reader.block);
}

void ResetLogReader(RunContext& ctx, const std::string& path) {
  LogReader& reader = ctx.logs.reader;
  CloseLogReader(reader);
  reader.path = ResolveCaseInsensitive(path);
  reader.limit = -1;
  reader.position = 0;
  reader.skipLineFeed = false;
  reader.gaveUp = false;
  reader.change = LogChange::kNone;
  reader.carry.clear();
  reader.head.clear();
  reader.hasPushedBack = false;
  reader.pushedBack.clear();
}

bool NextLineView(RunContext& ctx, std::string_view& line) {
  LogReader& reader = ctx.logs.reader;
  if (reader.hasPushedBack) {
    // The pushed-back text moves to the carry so that a push-back of the
    // line just given (a view into either) is safe.
    reader.hasPushedBack = false;
    reader.carry.swap(reader.pushedBack);
    line = reader.carry;
    return true;
  }
  if (ReplayActive(ctx.logs.binkd)) {
    reader.carry = NextReplayLine(ctx.logs.binkd);
    line = reader.carry;
    return true;
  }
  bool carrying = false;  // the line began in an earlier block and is collected in `carry`
  for (;;) {
    if (reader.cursor >= reader.blockLength) {
      if (!carrying) reader.carry.clear();
      if (!ReadBlock(ctx, reader)) return false;  // an unterminated last line is dropped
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

bool NextLine(RunContext& ctx, std::string& line) {
  std::string_view view;
  if (!NextLineView(ctx, view)) return false;
  line.assign(view.data(), view.size());
  return true;
}

void PushBackLine(RunContext& ctx, std::string_view line) {
  LogReader& reader = ctx.logs.reader;
  reader.pushedBack.assign(line.data(), line.size());
  reader.hasPushedBack = true;
}

void ClearPushedBackLine(RunContext& ctx) {
  ctx.logs.reader.hasPushedBack = false;
  ctx.logs.reader.pushedBack.clear();
}

LogReader::~LogReader() { CloseLogReader(*this); }

}  // namespace qorva
