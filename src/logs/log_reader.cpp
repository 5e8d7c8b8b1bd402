#include "logs/log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads the next block. The log is opened for this one read only, and its
// size is taken afresh, so lines the mailer appends meanwhile are read too.
// Returns false when no block could be read (the end was reached or the log
// stayed impossible to open); the position is then -1.
bool ReadBlock(RunContext& ctx, LogReader& reader) {
  if (reader.position < 0) return false;
  if (reader.block.size() < kLogBlockSize) reader.block.resize(kLogBlockSize);
  for (int attempt = 1;; ++attempt) {
    int fd = ::open(reader.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      bool ok = ::fstat(fd, &st) == 0;
      if (ok && reader.position < st.st_size) {
        if (::lseek(fd, static_cast<off_t>(reader.position), SEEK_SET) < 0) {
          ::close(fd);
          LogReadFailure(ctx, "seek", reader.path);
        }
        ssize_t n;
        do {
          n = ::read(fd, reader.block.data(), kLogBlockSize);
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        if (n < 0) LogReadFailure(ctx, "read", reader.path);
        if (n == 0) break;  // the log shrank under us: treat as its end
        reader.blockLength = static_cast<std::size_t>(n);
        reader.cursor = 0;
        reader.position += n;
        return true;
      }
      ::close(fd);
      if (!ok) LogReadFailure(ctx, "read", reader.path);
      break;
    }
    if (attempt >= kOpenAttempts) {
      reader.gaveUp = true;
      break;
    }
    ctx.platform.Sleep(100);
  }
  reader.position = -1;
  reader.blockLength = 0;
  reader.cursor = 0;
  std::vector<char>().swap(reader.block);
  return false;
}

}  // namespace

void ResetLogReader(RunContext& ctx, const std::string& path) {
  LogReader& reader = ctx.logs.reader;
  reader.path = ResolveCaseInsensitive(path);
  reader.position = 0;
  reader.blockLength = 0;
  reader.cursor = 0;
  reader.skipLineFeed = false;
  reader.gaveUp = false;
  reader.hasPushedBack = false;
  reader.pushedBack.clear();
}

bool NextLine(RunContext& ctx, std::string& line) {
  LogReader& reader = ctx.logs.reader;
  if (reader.hasPushedBack) {
    reader.hasPushedBack = false;
    line.swap(reader.pushedBack);
    reader.pushedBack.clear();
    return true;
  }
  if (ReplayActive(ctx.logs.binkd)) {
    line = NextReplayLine(ctx.logs.binkd);
    return true;
  }
  line.clear();
  for (;;) {
    if (reader.cursor >= reader.blockLength && !ReadBlock(ctx, reader)) return false;
    const char* data = reader.block.data();
    std::size_t at = reader.cursor;
    std::size_t end = reader.blockLength;
    if (reader.skipLineFeed) {
      reader.skipLineFeed = false;
      if (data[at] == '\n') {
        reader.cursor = ++at;
        continue;
      }
    }
    // Find the end of the line in this block.
    std::size_t stop = at;
    while (stop < end && data[stop] != '\r' && data[stop] != '\n') ++stop;
    if (line.size() < kMaxLogLine) {
      line.append(data + at, std::min(stop - at, kMaxLogLine - line.size()));
    }
    if (stop == end) {
      reader.cursor = end;  // the line goes on in the next block
      continue;
    }
    reader.skipLineFeed = data[stop] == '\r';
    reader.cursor = stop + 1;
    return true;
  }
}

void PushBackLine(RunContext& ctx, std::string_view line) {
  LogReader& reader = ctx.logs.reader;
  reader.pushedBack.assign(line);
  reader.hasPushedBack = true;
}

void ClearPushedBackLine(RunContext& ctx) {
  ctx.logs.reader.hasPushedBack = false;
  ctx.logs.reader.pushedBack.clear();
}

}  // namespace qorva
