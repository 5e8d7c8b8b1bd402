#include "core/download_list.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/diagnostics.h"
#include "core/download_mark.h"
#include "core/fatal.h"
#include "core/little_endian.h"
#include "core/run_state.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr char kCommitMark = '\x01';
constexpr std::size_t kBlockSize = 65536;
constexpr std::size_t kProgressSize = 24;  // offset, device, inode: 64-bit little-endian each

std::string ListPath(const RunState& run) { return ResolveCaseInsensitive(run.downloadListPath); }

std::string ProgressPath(const RunState& run) {
  return ResolveCaseInsensitive(run.homeDirectory + kProductName + ".Lsd");
}

void StoreLe64(uint8_t* bytes, uint64_t value) {
  StoreLe32(bytes, static_cast<uint32_t>(value));
  StoreLe32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

// The low half comes first, as StoreLe64 writes it: 0x100000002 is kept as 02 00 00 00 01 00 00
// 00.
uint64_t LoadLe64(const uint8_t* bytes) {
  return LoadLe32(bytes) | (static_cast<uint64_t>(LoadLe32(bytes + 4)) << 32);
}

// A commit line: the mark byte, "M", the section, a blank and the mark.
bool ParseCommit(std::string_view line, int& section, int32_t& mark) {
  // In a line of the mark byte and "M12 345" the blank is at 4, giving section 12 and mark 345.
  if (line.size() < 4 || line[0] != kCommitMark || line[1] != 'M') return false;
  const std::size_t blank = line.find(' ', 2);
  if (blank == std::string_view::npos) return false;
  section = StrToInt(line.substr(2, blank - 2));
  mark = StrToInt(line.substr(blank + 1));
  // The section becomes a record position in the mark file, so one out of range makes the line no
  // commit line.
  return section >= 0 && section < kDownloadMarkRecords && mark >= 0;
}

}  // namespace

void RecoverDownloadList(const DownloadBooks& books) {
  const std::string listPath = ListPath(books.run);
  const std::string progressPath = ProgressPath(books.run);
  FileHandle list;
  if (OpenExistingForUpdate(listPath, list) != 0) {
    // No list of a run before, or something at its name that is no list of
    // ours (a link is removed, never followed). A progress left behind
    // must go: it would skip names of the next list.
    RemoveFile(listPath);
    if (!FileExists(progressPath)) return;
    if (const int err = RemoveFile(progressPath); err != 0 && err != kDosFileNotFound)
      EndOnIoFailure(books.diagnostics, progressPath, err);
    return;
  }
  // The end of the last commit line, and the last mark of each section.
  std::map<int, int32_t> marks;
  int64_t committedEnd = 0;
  std::string line;
  std::vector<char> block(kBlockSize);
  int64_t at = 0;
  for (;;) {
    std::size_t got = 0;
    if (int err = list.ReadAt(at, block.data(), block.size(), got); err != 0) EndOnIoFailure(books.diagnostics, listPath, err);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        // Only the start of a line can make it a commit line.
        if (line.size() < 32) line += block[i];
        continue;
      }
      int section = 0;
      int32_t mark = 0;
      if (ParseCommit(line, section, mark)) {
        marks[section] = mark;
        committedEnd = at + static_cast<int64_t>(i) + 1;
      }
      line.clear();
    }
    at += static_cast<int64_t>(got);
  }
  // Names after the last commit line came from a scan that did not end;
  // its mark was never stored, so the next scan finds them again.
  if (int err = list.Truncate(committedEnd); err != 0) EndOnIoFailure(books.diagnostics, listPath, err);
  list.Close();
  for (const auto& [section, mark] : marks) StoreDownloadMark(books.diagnostics, books.run.homeDirectory, section, mark);
  if (committedEnd == 0) {
    RemoveFile(listPath);
    RemoveFile(progressPath);
  }
}

bool OpenDownloadList(const DownloadBooks& books) {
  const std::string path = ListPath(books.run);
  // Appending no bytes tries the list out without changing its content.
  const int err = AppendToFile(path, {});
  if (err == 0) return true;
  const std::string text = "Can't use the download list " + path + " (#" + IntToText(err) +
                           "): download counters are off in this section";
  books.diagnostics.ShowLine("[?] " + text);
  books.diagnostics.Note(1, text);
  return false;
}

void AppendDownload(const DownloadBooks& books, const std::string& nameAsRead) {
  std::string line = nameAsRead;
  // A name can never pass for a commit line.
  if (!line.empty() && line[0] == kCommitMark) line[0] = '?';
  line += '\n';
  const std::string path = ListPath(books.run);
  if (const int err = AppendToFile(path, line); err != 0) EndOnIoFailure(books.diagnostics, path, err);
}

// The order matters: with the mark stored first, a stop before the commit line would make recovery
// drop the names while the mark already says they were read.
void CommitDownloads(const DownloadBooks& books, int section) {
  const std::string path = ListPath(books.run);
  const std::string line = std::string(1, kCommitMark) + "M" + IntToText(section) + " " +
                           IntToText(books.run.downloadMark) + "\n";
  if (const int err = AppendToFile(path, line); err != 0) EndOnIoFailure(books.diagnostics, path, err);
  StoreDownloadMark(books.diagnostics, books.run.homeDirectory, section, books.run.downloadMark);
}

DownloadListWork::DownloadListWork(const DownloadBooks& books) : books_(books) {}

bool DownloadListWork::Open() {
  if (OpenInput(ListPath(books_.run), list_, true) != 0) return false;
  const std::string progressPath = ProgressPath(books_.run);
  int err = OpenExistingForUpdate(progressPath, progress_);
  // A new progress file is empty, so the read below falls short and the work starts at offset 0
  // with nothing pending.
  if (err == kDosFileNotFound) err = CreateExclusive(progressPath, 0644, progress_);
  if (err != 0) EndOnIoFailure(books_.diagnostics, progressPath, err);
  uint8_t bytes[kProgressSize];
  std::size_t got = 0;
  if (progress_.ReadAt(0, bytes, sizeof bytes, got) == 0 && got == sizeof bytes) {
    doneOffset_ = static_cast<int64_t>(LoadLe64(bytes));
    pendingDevice_ = LoadLe64(bytes + 8);
    pendingInode_ = LoadLe64(bytes + 16);
  }
  if (doneOffset_ < 0) doneOffset_ = 0;
  bufferStart_ = lineEnd_ = doneOffset_;
  return true;
}

// The next line starts at lineEnd_, and buffer_ holds the list from bufferStart_ on. Blank lines
// come back as empty names; commit lines are skipped.
bool DownloadListWork::Next(std::string& name) {
  for (;;) {
    std::size_t from = static_cast<std::size_t>(lineEnd_ - bufferStart_);
    // Worked-off text is cut away only once a whole block of it has gathered, so the buffer is not
    // shifted for each name.
    if (from >= kBlockSize) {
      buffer_.erase(0, from);
      bufferStart_ = lineEnd_;
      from = 0;
    }
    std::size_t end = buffer_.find('\n', from);
    while (end == std::string::npos && !atEnd_) {
      char block[kBlockSize];
      std::size_t got = 0;
      const int64_t readAt = bufferStart_ + static_cast<int64_t>(buffer_.size());
      // Failed() lets the caller tell a read error from the plain end of the list.
      if (list_.ReadAt(readAt, block, sizeof block, got) != 0) failed_ = true;
      if (got == 0) {
        atEnd_ = true;
        break;
      }
      buffer_.append(block, got);
      end = buffer_.find('\n', from);
    }
    if (end == std::string::npos) {
      if (from >= buffer_.size()) return false;
      end = buffer_.size();  // a last line without its line end
    }
    lineStart_ = bufferStart_ + static_cast<int64_t>(from);
    // With "a.zip" and its line end at offset 0, end is 5 and the next line starts at 6. The
    // minimum keeps a last line without a line end from pointing past the data.
    lineEnd_ = bufferStart_ + static_cast<int64_t>(std::min(end + 1, buffer_.size()));
    name.assign(buffer_, from, end - from);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty() && name[0] == kCommitMark) continue;
    return true;
  }
}

// A rename keeps device and inode, so the file now at the path can be matched with the one noted
// by Pending. Inode 0 means that nothing was noted.
bool DownloadListWork::AlreadyCounted(const std::string& filesBbs) const {
  if (lineStart_ != doneOffset_ || pendingInode_ == 0) return false;
  FileStatus now;
  return GetFileStatus(filesBbs, now) == 0 && now.device == pendingDevice_ && now.inode == pendingInode_;
}

// Stores the start of the line, not its end, so that a restarted run gets the same name again and
// can ask AlreadyCounted about it.
void DownloadListWork::Pending(const FileStatus& written) { Store(lineStart_, &written); }

// Moves the stored position past the line and clears the noted identity.
void DownloadListWork::Done() { Store(lineEnd_, nullptr); }

void DownloadListWork::Store(int64_t offset, const FileStatus* pending) {
  uint8_t bytes[kProgressSize];
  StoreLe64(bytes, static_cast<uint64_t>(offset));
  StoreLe64(bytes + 8, pending != nullptr ? pending->device : 0);
  StoreLe64(bytes + 16, pending != nullptr ? pending->inode : 0);
  if (int err = progress_.WriteAt(0, bytes, sizeof bytes); err != 0) EndOnIoFailure(books_.diagnostics, ProgressPath(books_.run), err);
  // The members follow only after the write succeeded, so they match what a restarted run would
  // read.
  doneOffset_ = offset;
  pendingDevice_ = pending != nullptr ? pending->device : 0;
  pendingInode_ = pending != nullptr ? pending->inode : 0;
}

// The list goes first and its progress only after it: a progress without
// its list is dropped by the next run, while a list without its progress
// would be worked off again from its start, every counter raised twice.
void DownloadListWork::Finish() {
  list_.Close();
  progress_.Close();
  for (const std::string& path : {ListPath(books_.run), ProgressPath(books_.run)}) {
    if (const int err = RemoveFile(path); err != 0 && err != kDosFileNotFound) EndOnIoFailure(books_.diagnostics, path, err);
  }
}

}  // namespace qorva
