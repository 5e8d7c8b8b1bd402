#include "house/files_bbs.h"

#include <cerrno>
#include <vector>

#include "core/diagnostics.h"
#include "core/fatal.h"
#include "core/line_splitter.h"
#include "core/text.h"
#include "house/house_run.h"
#include "house/named_file.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr std::size_t kBlockSize = 65536;
constexpr std::size_t kCounterColumn = 13;  // a bare name is padded to this width
constexpr const char* kDiskFull = "Can't write Files.Tmp! Disk full?";
// The new list and the backup's copy are written under this name first.
constexpr std::string_view kTemporaryStem = "Files.Tmp.";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Adds one to a run of decimal digits, growing it only on a carry out of
// the first digit; any length works.
void Increment(std::string& line, std::size_t first, std::size_t end) {
  for (std::size_t i = end; i > first; --i) {
    if (line[i - 1] != '9') {
      ++line[i - 1];
      return;
    }
    line[i - 1] = '0';
  }
  line.insert(first, 1, '1');
}

// The Files.Bbs path with its last three characters replaced.
std::string WithEnding(const std::string& path, const char* ending) {
  return path.size() < 3 ? path + ending : path.substr(0, path.size() - 3) + ending;
}

// Keeps the old list as the backup, made before the new one takes its
// place so that a Files.Bbs is there at every moment. The backup is a
// copy, written under a temporary name and renamed into place: a hard link
// would leave Files.Bbs with two names until the new list replaced it, and
// a run stopped in between would find the list refused as a file with
// other hard links. A link planted at the backup's name is replaced, never
// written through.
// 0 or the DOS error number of the step that failed.
int MakeBackup(const FileHandle& file, const std::string& path, const std::string& backup, int mode) {
  TemporaryFile copy;
  if (int err = copy.Create(SplitPath(path).directory, kTemporaryStem, mode); err != 0) return err;
  std::vector<char> block(kBlockSize);
  int err = 0;
  for (int64_t at = 0; err == 0;) {
    std::size_t got = 0;
    err = file.ReadAt(at, block.data(), block.size(), got);
    if (err != 0 || got == 0) break;
    err = copy.Write(block.data(), got);
    at += static_cast<int64_t>(got);
  }
  return err != 0 ? err : copy.Commit(backup);
}

// An earlier version made the backup as a hard link just before the new
// list replaced the old one; stopped in between, it left Files.Bbs with a
// second name, Files.BAK, and the list would be refused for it from then
// on. The backup's name is removed, so the list has one name again.
void RepairOwnBackupLink(const std::string& path) {
  FileStatus list, backup;
  const std::string backupPath = ResolveCaseInsensitive(WithEnding(path, "BAK"));
  if (GetFileStatus(path, list) == 0 && list.regular && list.links == 2 && GetFileStatus(backupPath, backup) == 0 &&
      backup.SameFile(list))
    RemoveFile(backupPath);
}

}  // namespace

bool IsLineOfFile(std::string_view line, std::string_view name) {
  if (name.empty() || line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (UpperChar(line[i]) != UpperChar(name[i])) return false;
  return line.size() == name.size() || IsBlank(line[name.size()]);
}

bool RaiseCounter(std::string& line, std::size_t nameLength, std::string_view zerocounter) {
  std::size_t start = nameLength;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start >= line.size()) {
    if (line.empty() || !IsBlank(line.back())) line += ' ';
    if (line.size() < kCounterColumn) line.append(kCounterColumn - line.size(), ' ');
    start = line.size();
    line.append(zerocounter);
  }
  for (bool inserted = false;; inserted = true) {
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    std::size_t first = start;
    while (first < end && !IsDigit(line[first])) ++first;
    if (first < end) {
      std::size_t last = first;
      while (last < end && IsDigit(line[last])) ++last;
      Increment(line, first, last);
      return true;
    }
    // Inserted once without effect: another insert would not help either.
    if (inserted) return false;
    line.insert(start, std::string(zerocounter) + " ");
  }
}

void UpdateFilesBbs(HouseRun& ctx, const std::string& filesBbs, const std::string& name,
                    std::string_view zerocounter, bool nobackup,
                    const std::function<void(const FileStatus&)>& beforeRename) {
  // The list is rewritten only when its name is the file itself; a link
  // planted in a file area would have its target rewritten and the target's
  // neighbour taken as the backup.
  FileHandle file;
  std::string path;
  RepairOwnBackupLink(ResolveCaseInsensitive(filesBbs));
  const NamedFileResult opened = OpenNamedFile(ctx, ResolveCaseInsensitive(filesBbs), false, file, path);
  FileStatus st;
  if (opened != NamedFileResult::kOpened || file.Status(st) != 0) {
    ctx.diagnostics.Note(3, name + ", not found in " + filesBbs);
    return;
  }
  const int mode = st.mode;
  const std::string failed = name + ", " + filesBbs + " update failed.";
  TemporaryFile temp;
  // A list that cannot be rewritten ends the run with the failure: the
  // download stays in the download list, and the next run counts it.
  const auto endOnFailure = [&ctx, &path](int err) { EndOnIoFailure(ctx.diagnostics, path, err); };
  if (int err = temp.Create(SplitPath(path).directory, kTemporaryStem, mode); err != 0) {
    ctx.diagnostics.Note(2, "Can't create Files.Tmp: #" + IntToText(err));
    ctx.diagnostics.Note(3, failed);
    endOnFailure(err);
  }

  // Lines keep their own line ends (CR LF, LF or CR alone).
  bool found = false;
  int err = 0;
  bool readFailed = false;
  std::vector<char> block(kBlockSize);
  std::string line;
  std::string out;
  auto finishLine = [&](std::string_view ending) {
    ctx.diagnostics.Poll();
    if (!found && IsLineOfFile(line, name)) {
      found = true;
      RaiseCounter(line, name.size(), zerocounter);
    }
    out += line;
    out += ending;
    line.clear();
  };
  LineSplitter lines;
  const auto addText = [&line](std::string_view text) { line += text; };
  const auto endLine = [&finishLine](std::string_view ending) {
    finishLine(ending);
    return true;
  };
  for (;;) {
    std::size_t n = 0;
    if (file.Read(block.data(), block.size(), n) != 0) readFailed = true;
    if (n == 0) break;
    lines.Feed(std::string_view(block.data(), n), addText, endLine);
    if (out.size() >= kBlockSize) {
      if ((err = temp.Write(out)) != 0) break;
      out.clear();
    }
  }
  if (err == 0 && !readFailed) {
    lines.Finish(endLine);
    if (!line.empty()) finishLine("");
    err = temp.Write(out);
  }
  if (err != 0) {
    ctx.diagnostics.ShowLine(std::string("[?] ") + kDiskFull);
    ctx.diagnostics.Note(2, kDiskFull);
  }
  if (err != 0 || readFailed) {
    temp.Discard();
    ctx.diagnostics.Note(3, found ? failed : name + ", not found in " + filesBbs);
    endOnFailure(err != 0 ? err : DosErrorFromErrno(EIO));
  }

  // Another program (a file-echo processor) that changed the list while it
  // was copied would lose its change to the rename: the list is left alone.
  FileStatus now;
  bool ok = GetFileStatus(path, now) == 0 && now.Unchanged(st);
  if (!ok) ctx.diagnostics.Note(2, filesBbs + " changed while it was updated");
  const std::string backup = ResolveCaseInsensitive(WithEnding(path, "BAK"));
  if (ok && nobackup) {
    if (const int removeError = RemoveFile(backup); removeError != 0 && removeError != kDosFileNotFound)
      ctx.diagnostics.Note(3, "Can't erase Files.Bak");
  }
  int failure = 0;
  if (ok && !nobackup && (failure = MakeBackup(file, path, backup, mode)) != 0) {
    ctx.diagnostics.Note(3, "Can't rename Files.Bbs -> Files.Bak!");
    ok = false;
  }
  file.Close();
  if (ok && beforeRename) {
    FileStatus written;
    if (temp.Status(written) == 0) beforeRename(written);
  }
  if (ok && (failure = temp.Commit(path)) != 0) {
    ctx.diagnostics.Note(3, "Can't rename Files.Tmp -> Files.Bbs!");
    ok = false;
  }
  if (!ok) {
    temp.Discard();
    ctx.diagnostics.Note(3, found ? failed : name + ", not found in " + filesBbs);
    if (failure != 0) endOnFailure(failure);
    return;
  }
  ctx.diagnostics.Note(3, found ? name + ", " + filesBbs + " updated." : name + ", not found in " + filesBbs);
}

}  // namespace qorva
