#include "house/log_cut.h"

#include <vector>

#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/line_splitter.h"
#include "core/text.h"
#include "house/house_run.h"
#include "house/named_file.h"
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

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
// A read error closes the file and ends the run.
std::size_t ReadOrEnd(HouseRun& ctx, const std::string& path, FileHandle& file, char* data,
                      std::size_t size, int64_t offset) {
  std::size_t got = 0;
  if (int err = file.ReadAt(offset, data, size, got); err != 0) {
    file.Close();
    EndOnIoFailure(ctx.diagnostics, path, err);
  }
  return got;
}

// The place after the first line end (LF, CR LF or CR alone) at or after
// `from`, or the end of the file; 0 stays 0, the start of the first line.
int64_t NextLineStart(HouseRun& ctx, const std::string& path, FileHandle& file, int64_t from) {
  if (from <= 0) return 0;
  std::vector<char> block(kBlockSize);
  LineSplitter lines;
  bool ended = false;
  const auto skipText = [](std::string_view) {};
  const auto endLine = [&ended](std::string_view) {
    ended = true;
    return false;
  };
  int64_t at = from;
  for (;;) {
    const std::size_t n = ReadOrEnd(ctx, path, file, block.data(), block.size(), at);
    if (n == 0) return at;  // the last line, without its line end
    at += static_cast<int64_t>(lines.Feed(std::string_view(block.data(), n), skipText, endLine));
    if (ended) return at;
  }
}

// Copies the bytes of `file` from `from` to its current end into `outFd`;
// false with `err` on a write error. With `stoppable` a stop signal is
// heard at every block (only before the copy replaced the log).
bool CopyTail(HouseRun& ctx, const std::string& path, FileHandle& file, int64_t& from, int outFd, int& err,
              bool stoppable) {
  std::vector<char> block(kBlockSize);
  for (;;) {
    if (stoppable) ctx.diagnostics.Poll();
    const std::size_t n = ReadOrEnd(ctx, path, file, block.data(), block.size(), from);
    if (n == 0) return true;
    err = WriteAllBytes(outFd, block.data(), n);
    if (err != 0) return false;
    from += static_cast<int64_t>(n);
  }
}

// Lines that reached the old file after the rename are appended to the new
// one, until a short pause brings no more.
void CopyLateLines(HouseRun& ctx, const std::string& path, FileHandle& oldFile, int64_t& copied) {
  for (int round = 0; round < kMaxSettleRounds; ++round) {
    ctx.platform.Sleep(kSettleHundredths);
    FileStatus st;
    if (oldFile.Status(st) != 0 || st.size <= copied) return;
    FileHandle newFile;
    int err = OpenExistingForWrite(path, true, newFile);
    if (err == 0) {
      int64_t from = copied;
      bool ok = CopyTail(ctx, path, oldFile, from, newFile.fd(), err, false);
      if (const int closeError = newFile.Close(); closeError != 0 && ok) {
        ok = false;
        err = closeError;
      }
      if (ok) {
        copied = from;
        continue;
      }
    }
    ctx.diagnostics.ShowLine("[?] Can't add late lines to " + path + ": #" + IntToText(err));
    ctx.diagnostics.Note(2, "Can't add late lines to " + path + ": #" + IntToText(err));
    return;
  }
}

void Refuse(HouseRun& ctx, const std::string& text) {
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(2, text);
}

}  // namespace

bool CutLog(HouseRun& ctx, const std::string& path, int32_t threshold, int32_t keep,
            const std::string& historyFile) {
  ctx.diagnostics.Note(3, "Processing " + path);
  const bool dateMode = threshold <= 0;
  int64_t limit = threshold;
  int64_t kept = keep;
  DateCutPoint date;
  if (dateMode) {
    date = FindCutPointByDate(ctx.diagnostics, ctx.platform.Now(), path, -static_cast<int64_t>(threshold));
    limit = date.offset;
    kept = date.keep;
  }
  if (limit <= 1 || kept <= 0) return false;
  if (!dateMode) {
    limit *= 1024;
    kept *= 1024;
  }
  // The log is cut through the descriptor opened here, and only when the
  // name is the file itself: a link planted at the name would have its
  // target cut down in its place.
  FileHandle log;
  std::string file;
  const NamedFileResult opened = OpenNamedFile(ctx, path, false, log, file);
  if (opened == NamedFileResult::kMissing) {
    ctx.diagnostics.Note(3, "Not found");
    return false;
  }
  if (opened == NamedFileResult::kRefused) return false;
  FileStatus st;
  if (log.Status(st) != 0) {
    ctx.diagnostics.Note(3, "Can't open");
    return false;
  }
  if (st.size < limit) {
    ctx.diagnostics.Note(3, "Too short to cut");
    return false;
  }
  const int64_t oldSize = st.size;
  // A keep value beyond the file's size keeps the whole file.
  int64_t cut = dateMode ? date.lineStart : NextLineStart(ctx, file, log, oldSize - kept);
  if (cut <= 0) {
    ctx.diagnostics.Note(3, "Ok: " + IntToText(oldSize / 1024) + "K -> " + IntToText(oldSize / 1024) + "K");
    return true;
  }
  // A cut that a killed run left half done leaves its temporary file here.
  RemoveStaleTemporaries(SplitPath(file).directory);
  TemporaryFile temp;
  if (int err = temp.Create(SplitPath(file).directory, "tmplog.", st.mode); err != 0) {
    // The log stays as it was; the run ends with the failure, so that the
    // scheduler hears of it and the next run cuts.
    Refuse(ctx, "Can't create a temporary file to cut " + path + ": #" + IntToText(err));
    EndOnIoFailure(ctx.diagnostics, path, err);
  }
  // Whether the history belongs to this log is read from the log as it is
  // now; the history is changed only once the cut log is in place.
  std::string history = historyFile.empty() ? std::string() : ResolveCaseInsensitive(SlashPath(historyFile));
  bool correctHistory = !history.empty() && !ctx.scan.thirdMailer &&
                        !date.lastDatesWereBinkdStyle && HistoryBelongsToLog(ctx, history, log);

  // Reading on to the end takes in what the mailer appended meanwhile.
  int64_t from = cut;
  int err = 0;
  if (!CopyTail(ctx, file, log, from, temp.fd(), err, true) || (err = temp.Commit(file)) != 0) {
    temp.Discard();
    Refuse(ctx, "Can't cut " + path + ": #" + IntToText(err));
    if (err != 0) EndOnIoFailure(ctx.diagnostics, path, err);
    return false;
  }
  int64_t copied = from;
  CopyLateLines(ctx, file, log, copied);
  log.Close();
  ctx.diagnostics.Note(3, "Ok: " + IntToText(oldSize / 1024) + "K -> " + IntToText((copied - cut) / 1024) + "K");
  if (correctHistory) CorrectHistory(ctx, history, cut);
  return true;
}

}  // namespace qorva
