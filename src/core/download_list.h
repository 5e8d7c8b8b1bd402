#pragma once
// The download list, home directory + "QORVA.Lst": the files the mailer
// sent, one per line as the log names them, gathered while the logs are
// read and worked off against the Files.Bbs counters.
//
// The list is kept until every name in it raised its counter, so a run
// that is stopped or killed part-way loses no count and counts none twice:
// - after a section's scan a commit line (a byte 0x01, the section and
//   its download mark) is appended, and only then the mark is stored in
//   QORVA.Dlc; names after the last commit line belong to a scan that did
//   not finish (the next run reads that log part again) and are dropped;
// - the counters are worked off in list order, the progress kept in
//   home directory + "QORVA.Lsd" (the offset of the first name not done,
//   and the identity of the Files.Bbs written for it just before it is
//   renamed into place), so a run stopped in between knows whether that
//   one counter was raised.
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace qorva {

class Diagnostics;
struct RunState;

// What the list's bookkeeping takes: where the home directory and the list
// are and the section's download mark (the run state), and the diagnostics
// that end the run when the list cannot be written.
struct DownloadBooks {
  Diagnostics& diagnostics;
  const RunState& run;
};

// At program start: drops the names of an unfinished scan, stores the
// marks of the committed sections again (a run killed between the commit
// line and the mark), and removes a list that was worked off completely.
void RecoverDownloadList(const DownloadBooks& books);

// Makes sure the list can be appended to (created exclusively when
// missing, never through a link or at a file with other hard links). A
// list that cannot be used is told loudly on the console and in the
// self-log, once: the counters stay off for this run.
bool OpenDownloadList(const DownloadBooks& books);

// Appends one served file to the list; a failure ends the run.
void AppendDownload(const DownloadBooks& books, const std::string& nameAsRead);

// Ends a section's scan: the commit line, then the section's mark.
void CommitDownloads(const DownloadBooks& books, int section);

// Reads the list from where the last run stopped, keeping the progress.
class DownloadListWork {
 public:
  explicit DownloadListWork(const DownloadBooks& books);
  // False when the list cannot be opened.
  bool Open();
  // The next served file, or false at the end.
  bool Next(std::string& name);
  // Whether the current name may already have been counted by a run that
  // stopped just after renaming the Files.Bbs at `filesBbs` into place:
  // true when the file there is the one that run wrote.
  bool AlreadyCounted(const std::string& filesBbs) const;
  // Notes the new Files.Bbs before it replaces the old one.
  void Pending(const FileStatus& written);
  // The current name is done.
  void Done();
  // Every name is done: the list and its progress go.
  void Finish();
  bool Failed() const { return failed_; }

 private:
  void Store(int64_t offset, const FileStatus* pending);

  DownloadBooks books_;
  FileHandle list_;
  FileHandle progress_;
  std::string buffer_;
  int64_t bufferStart_ = 0;  // list offset of buffer_[0]
  int64_t lineStart_ = 0;
  int64_t lineEnd_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  int64_t doneOffset_ = 0;
  uint64_t pendingDevice_ = 0;
  uint64_t pendingInode_ = 0;
};

}  // namespace qorva
