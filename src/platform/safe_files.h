#pragma once
// Creating and replacing files in directories that other programs and users
// may share (the mailer's log and outbound directories). Every file is
// created exclusively and never through a symbolic link; a file opened by its
// fixed name for writing must be a regular file; temporary files get
// unpredictable names and are renamed into place only once complete.
// Functions return 0 or a DOS error number (see DosErrorFromErrno).
#include <cstddef>
#include <string>
#include <string_view>

namespace qorva {

// Creates `path` as a new file, failing when any entry (a file, a link, a
// pipe) already stands there. On success `fd` is open for writing.
int CreateExclusive(const std::string& path, int mode, int& fd);

// Opens an existing regular file for writing without following a link;
// `append` positions every write at the end. A link, a directory, a pipe or
// a device is refused (kDosAccessDenied).
int OpenExistingForWrite(const std::string& path, bool append, int& fd);

// Opens `path` for writing: an existing regular file is opened as
// OpenExistingForWrite does, a missing one is created exclusively. A link
// in its place is refused, never followed.
int OpenOrCreateForWrite(const std::string& path, bool append, int mode, int& fd);

// Writes all bytes, retrying short writes and interrupted calls.
int WriteAllBytes(int fd, const void* data, std::size_t size);

// Opens an existing regular file for reading (links are followed: a log or
// a list may well be one). A directory, a named pipe or a device is refused
// (kDosAccessDenied) without waiting for a pipe's writer.
int OpenRegularForRead(const std::string& path, int& fd);

// Opens an existing regular file for reading and writing in place, without
// following a link; anything else is refused (kDosAccessDenied).
int OpenExistingForUpdate(const std::string& path, int& fd);

// Renames `from` to `to` unless an entry already stands at `to`, which is
// never replaced (an earlier file of the same name would be lost).
int RenameNoReplace(const std::string& from, const std::string& to);

// A new file with an unpredictable name beside its future target. It is
// removed when the object goes away without Commit, so a failure part-way
// never leaves a half-written file under the target's name or a stray one.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates "<directory>/<prefix>XXXXXX" exclusively (`directory` may be
  // empty for the current directory, with or without a trailing "/").
  int Create(const std::string& directory, std::string_view prefix, int mode = 0644);
  // Creates the temporary file in the directory of `target`.
  int CreateFor(const std::string& target, int mode = 0644);

  int Write(const void* data, std::size_t size) { return WriteAllBytes(fd_, data, size); }
  int Write(std::string_view text) { return Write(text.data(), text.size()); }

  // Flushes to disk, closes and renames over `target` in one step. On
  // failure the temporary file is removed and `target` stays as it was.
  // With `replace` false the rename fails (kDosAccessDenied) when any entry
  // already stands under `target`, so a file another program put there
  // meanwhile is never overwritten.
  int Commit(const std::string& target, bool replace = true);
  // Closes and removes the file; 0, or the DOS error number when the file
  // could not be removed.
  int Discard();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qorva
