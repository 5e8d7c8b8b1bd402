#pragma once
// Creating and replacing files in directories that other programs and users
// may share (the mailer's log and outbound directories). Every file is
// created exclusively and never through a symbolic link; a file opened by its
// fixed name for writing must be a regular file; temporary files get
// unpredictable names and are renamed into place only once complete.
// Functions return 0 or a DOS error number (see DosErrorFromErrno).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace qorva {

// Creates `path` as a new file, failing when any entry (a file, a link, a
// pipe) already stands there. On success `fd` is open for writing.
int CreateExclusive(const std::string& path, int mode, int& fd);

// Opens an existing regular file for writing without following a link;
// `append` positions every write at the end. A link, a directory, a pipe, a
// device or a file with other hard links (a name planted beside someone
// else's file) is refused (kDosAccessDenied).
int OpenExistingForWrite(const std::string& path, bool append, int& fd);

// Opens `path` for writing: an existing regular file is opened as
// OpenExistingForWrite does, a missing one is created exclusively. A link
// in its place is refused, never followed.
int OpenOrCreateForWrite(const std::string& path, bool append, int mode, int& fd);

// Writes all bytes, retrying short writes and interrupted calls.
int WriteAllBytes(int fd, const void* data, std::size_t size);

// Opens an existing regular file for reading and writing in place, without
// following a link; anything else, a file with other hard links included,
// is refused (kDosAccessDenied).
int OpenExistingForUpdate(const std::string& path, int& fd);

// Why a file reached by name may not be rewritten, moved or removed.
enum class RewriteRefusal { kNone, kMissing, kSymbolicLink, kHardLinks, kOtherOwner, kNotRegular, kOther };

// The text for a refusal, such as "is a symbolic link".
const char* RewriteRefusalText(RewriteRefusal refusal);

// Opens a file that QORVA rewrites, moves or removes by its name (a log it
// cuts, Files.Bbs, the T-Mail history), read-only or, with `write`, for
// reading and writing. It is accepted only when the name is the file
// itself: a regular file, not a symbolic link, with no other hard link,
// owned by the user the program runs as. The checks are made on the opened
// descriptor, so nothing swapped in under the name afterwards can pass
// them. With `followLink` (the sysop allowed links at this name) a link is
// followed and its target checked the same way; `target` is then the real
// path of the file, else `path` itself. 0, or the error with `refusal`
// telling why.
int OpenForRewrite(const std::string& path, bool followLink, bool write, FileHandle& file,
                   std::string& target, RewriteRefusal& refusal);

// Whether `path` is one of the full paths in `list`, separated by ":" (the
// form of QORVA_FOLLOW_LINKS: the names the sysop allows to be links).
bool PathListed(const std::string& list, const std::string& path);

// The user the program runs as (its effective user id).
uint32_t RunningUser();

// Opens for reading a file that QORVA reads beside one it was given (a
// rotated copy of a log): accepted only when it is a regular file with no
// other hard link, owned by `owner` or by the running user, and, unless
// `followLink`, not a symbolic link. The checks are made on the opened
// descriptor. 0, or the error with `refusal` telling why.
int OpenOwnedInput(const std::string& path, bool followLink, uint32_t owner, FileHandle& file,
                   RewriteRefusal& refusal);

// Renames `from` to `to` unless an entry already stands at `to`, which is
// never replaced (an earlier file of the same name would be lost).
int RenameNoReplace(const std::string& from, const std::string& to);

// Appends the bytes to `path` as OpenOrCreateForWrite opens it (mode 0644)
// and closes it again; with no bytes it only makes sure that it can.
int AppendToFile(const std::string& path, std::string_view bytes);

// Writes all bytes at `offset`, as WriteAllBytes does.
int WriteAllBytesAt(int fd, int64_t offset, const void* data, std::size_t size);

// Reads up to `size` bytes at `offset` into `data`; `got` is short only at
// the end of the file. 0 or a DOS error number.
int ReadBytesAt(int fd, int64_t offset, void* data, std::size_t size, std::size_t& got);

// Opens an input (a configuration, a template, a language file) for
// reading. The open never waits (a named pipe without a writer would stall
// it for ever) and only a regular file is accepted: a pipe, a device or a
// directory gives kDosAccessDenied. With `noLinks` a symbolic link in
// place of the file is refused as well, for files QORVA wrote itself and
// reads back.
int OpenInput(const std::string& path, int& fd, bool noLinks = false);

// Reads a whole input, opened as OpenInput does, into `data`. A file of
// `limit` bytes or more is refused (kDosAccessDenied) without being read
// to its end.
int ReadWholeInput(const std::string& path, std::string& data, int64_t limit);

// The opening functions above, handing the file out in a FileHandle.
int CreateExclusive(const std::string& path, int mode, FileHandle& file);
int OpenExistingForWrite(const std::string& path, bool append, FileHandle& file);
int OpenOrCreateForWrite(const std::string& path, bool append, int mode, FileHandle& file);
int OpenExistingForUpdate(const std::string& path, FileHandle& file);
int OpenInput(const std::string& path, FileHandle& file, bool noLinks = false);

// Opens `path` for appending as OpenOrCreateForWrite does (mode 0644) and
// hands it out as a stdio stream, or nullptr when it cannot be opened or
// belongs to another user than the one the program runs as (the check
// every file it rewrites passes), with the DOS error number in `*error`
// when given.
std::FILE* OpenAppendStream(const std::string& path, int* error = nullptr);

// Creates a private work file for reading and writing, exclusively and
// without following a link. An entry already under the name (left by a run
// that died, or planted there) is removed, never opened, and the creation
// is tried once more.
int CreateWorkFile(const std::string& path, int& fd);

// The name every temporary file of the program starts with.
inline constexpr std::string_view kTemporaryPrefix = ".qorva-";

// Removes the temporary files ("<directory>/.qorva-*") that a run which
// ended without cleaning up (killed, power lost) left in `directory`. Only
// regular files of this user that no live run holds are removed: every
// temporary file stays locked (flock) by the run writing it for as long as
// it is open. Returns the number of files removed.
int RemoveStaleTemporaries(const std::string& directory);

// A new file with an unpredictable name beside its future target. It is
// removed when the object goes away without Commit, so a failure part-way
// never leaves a half-written file under the target's name or a stray one.
// Its mode is the one asked for less the umask, and it stays locked while
// it is open, which tells RemoveStaleTemporaries that its writer is alive.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates "<directory>/<prefix>XXXXXX" exclusively (`directory` may be
  // empty for the current directory, with or without a trailing "/"); a
  // prefix that does not begin with kTemporaryPrefix gets it in front
  // (".qorva-tmplog.XXXXXX"), so RemoveStaleTemporaries knows every one.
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
  // Flushes to disk and renames to `target` unless an entry stands there.
  // When one does, kDosFileExists is returned and the file stays open under
  // its temporary name, so the caller can try another name; any other
  // failure removes it.
  int CommitNew(const std::string& target);
  // Closes and removes the file; 0, or the DOS error number when the file
  // could not be removed.
  int Discard();

  // What the system tells of the file (its identity above all).
  int Status(FileStatus& status) const;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool synced_ = false;
  std::string path_;
};

}  // namespace qorva
