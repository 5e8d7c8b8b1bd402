#include "house/log_cut.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "house/tmail_history.h"
#include "logs/date_search.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr std::size_t kBlockSize = 8192;
// After the rename, bytes that reached the old file are looked for until
// a pause of this many hundredths brings none (a writer that opened the
// log just before the rename writes into the old file).
constexpr int kSettleHundredths = 5;
constexpr int kMaxSettleRounds = 20;

// Reads up to `size` bytes at `offset`; -1 on a read error.
ssize_t ReadAt(int fd, char* data, std::size_t size, int64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

[[noreturn]] void ReadFailure(RunContext& ctx, const std::string& path, int fd) {
  int err = DosErrorFromErrno(errno);
  ::close(fd);
  EndOnIoFailure(ctx, path, err);
}

// The place after the first line end (LF, CR LF or CR alone) at or after
// `from`, or the end of the file; 0 stays 0, the start of the first line.
int64_t NextLineStart(RunContext& ctx, const std::string& path, int fd, int64_t from) {
  if (from <= 0) return 0;
  std::vector<char> block(kBlockSize);
  int64_t at = from;
  for (;;) {
    ssize_t n = ReadAt(fd, block.data(), block.size(), at);
    if (n < 0) ReadFailure(ctx, path, fd);
    if (n == 0) return at;
    for (ssize_t i = 0; i < n; ++i, ++at) {
      if (block[i] == '\n') return at + 1;
      if (block[i] != '\r') continue;
      // A CR ends the line unless an LF follows it.
      char next = 0;
      if (i + 1 < n) {
        next = block[i + 1];
      } else if (ReadAt(fd, &next, 1, at + 1) < 0) {
        ReadFailure(ctx, path, fd);
      }
      return next == '\n' ? at + 2 : at + 1;
    }
  }
}

// Copies the bytes of `fd` from `from` to its current end into `out`;
// false with `err` on a write error.
bool CopyTail(RunContext& ctx, const std::string& path, int fd, int64_t& from, int outFd, int& err) {
  std::vector<char> block(kBlockSize);
  for (;;) {
    ssize_t n = ReadAt(fd, block.data(), block.size(), from);
    if (n < 0) ReadFailure(ctx, path, fd);
    if (n == 0) return true;
    err = WriteAllBytes(outFd, block.data(), static_cast<std::size_t>(n));
    if (err != 0) return false;
    from += n;
  }
}

// Lines that reached the old file after the rename are appended to the new
// one, until a short pause brings no more.
void CopyLateLines(RunContext& ctx, const std::string& path, int oldFd, int64_t& copied) {
  for (int round = 0; round < kMaxSettleRounds; ++round) {
    ctx.platform.Sleep(kSettleHundredths);
    struct stat st {};
    if (::fstat(oldFd, &st) != 0 || st.st_size <= copied) return;
    int newFd = -1;
    int err = OpenExistingForWrite(path, true, newFd);
    if (err == 0) {
      int64_t from = copied;
      bool ok = CopyTail(ctx, path, oldFd, from, newFd, err);
      if (::close(newFd) != 0 && ok) {
        ok = false;
        err = DosErrorFromErrno(errno);
      }
      if (ok) {
        copied = from;
        continue;
      }
    }
    ctx.console.WriteLine("[?] Can't add late lines to " + path + ": #" + IntToText(err));
    SelfLogWrite(ctx, 2, "Can't add late lines to " + path + ": #" + IntToText(err));
    return;
  }
}

void Refuse(RunContext& ctx, const std::string& text) {
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

}  // namespace

bool CutLog(RunContext& ctx, const std::string& path, int32_t threshold, int32_t keep,
            const std::string& historyFile) {
  SelfLogWrite(ctx, 3, "Processing " + path);
  const bool dateMode = threshold <= 0;
  int64_t limit = threshold;
  int64_t kept = keep;
  DateCutPoint date;
  if (dateMode) {
    date = FindCutPointByDate(ctx, path, -static_cast<int64_t>(threshold));
    limit = date.offset;
    kept = date.keep;
  }
  if (limit <= 1 || kept <= 0) return false;
  if (!dateMode) {
    limit *= 1024;
    kept *= 1024;
  }
  const std::string file = FollowLink(path);
  if (!FileExists(file)) {
    SelfLogWrite(ctx, 3, "Not found");
    return false;
  }
  if (FileSize(file) < limit) {
    SelfLogWrite(ctx, 3, "Too short to cut");
    return false;
  }
  int fd = -1;
  struct stat st {};
  if (OpenInput(file, fd) != 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    SelfLogWrite(ctx, 3, "Can't open");
    return false;
  }
  const int64_t oldSize = st.st_size;
  // A keep value beyond the file's size keeps the whole file.
  int64_t cut = dateMode ? date.lineStart : NextLineStart(ctx, file, fd, oldSize - kept);
  if (cut <= 0) {
    ::close(fd);
    SelfLogWrite(ctx, 3, "Ok: " + IntToText(oldSize / 1024) + "K -> " + IntToText(oldSize / 1024) + "K");
    return true;
  }
  TemporaryFile temp;
  if (int err = temp.Create(SplitPath(file).directory, "tmplog.", static_cast<int>(st.st_mode & 07777));
      err != 0) {
    ::close(fd);
    Refuse(ctx, "Can't create a temporary file to cut " + path + ": #" + IntToText(err));
    return false;
  }
  // Whether the history belongs to this log is read from the log as it is
  // now; the history is changed only once the cut log is in place.
  std::string history = historyFile.empty() ? std::string() : ResolveCaseInsensitive(SlashPath(historyFile));
  bool correctHistory = !history.empty() && !ctx.logs.modes.thirdMailer &&
                        !date.lastDatesWereBinkdStyle && HistoryBelongsToLog(ctx, history, fd);

  // Reading on to the end takes in what the mailer appended meanwhile.
  int64_t from = cut;
  int err = 0;
  if (!CopyTail(ctx, file, fd, from, temp.fd(), err) || (err = temp.Commit(file)) != 0) {
    ::close(fd);
    temp.Discard();
    Refuse(ctx, "Can't cut " + path + ": #" + IntToText(err));
    return false;
  }
  int64_t copied = from;
  CopyLateLines(ctx, file, fd, copied);
  ::close(fd);
  SelfLogWrite(ctx, 3, "Ok: " + IntToText(oldSize / 1024) + "K -> " + IntToText((copied - cut) / 1024) + "K");
  if (correctHistory) CorrectHistory(ctx, history, cut);
  return true;
}

}  // namespace qorva
