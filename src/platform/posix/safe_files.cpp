#include "platform/safe_files.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/files.h"
#include "platform/posix/file_status.h"

namespace qorva {
namespace {

int LastError() { return DosErrorFromErrno(errno == 0 ? EIO : errno); }

// Opens with O_NONBLOCK so that a named pipe cannot stall the open, keeps
// only regular files and gives them back their blocking mode. A file opened
// for writing must have no other name: a hard link planted at a fixed name
// would have the writes land in someone else's file.
int OpenRegular(const std::string& path, int flags, int& fd) {
  fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? kDosAccessDenied : LastError();
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writing && st.st_nlink > 1)) {
    ::close(fd);
    fd = -1;
    return kDosAccessDenied;
  }
  ::fcntl(fd, F_SETFL, flags & O_APPEND);
  return 0;
}

// The process's file creation mask, which new files follow.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// Whether `fd` is still the file named `path` (a cleaner may have removed
// the name between the creation and the lock).
bool StillNamed(int fd, const std::string& path) {
  struct stat byFd {}, byName {};
  return ::fstat(fd, &byFd) == 0 && byFd.st_nlink > 0 && ::lstat(path.c_str(), &byName) == 0 &&
         byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& directory) {
  const std::string dir = directory.empty() ? std::string("./") : WithTrailingSlash(directory);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name(entry->d_name);
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) continue;
    const std::string path = dir + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A lock this run can take is held by no live run; the name is checked
    // again under the lock, so only the file that was examined goes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path) && CurrentFileCalls().Unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

int CreateExclusive(const std::string& path, int mode, int& fd) {
  // O_EXCL with O_CREAT fails on any existing entry, a dangling link
  // included, so a link planted under the name is never followed.
  fd = CurrentFileCalls().Create(path.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  return fd < 0 ? LastError() : 0;
}

int OpenExistingForWrite(const std::string& path, bool append, int& fd) {
  return OpenRegular(path, O_WRONLY | O_NOFOLLOW | (append ? O_APPEND : 0), fd);
}

int OpenExistingForUpdate(const std::string& path, int& fd) {
  return OpenRegular(path, O_RDWR | O_NOFOLLOW, fd);
}

const char* RewriteRefusalText(RewriteRefusal refusal) {
  switch (refusal) {
    case RewriteRefusal::kNone: return "is accepted";
    case RewriteRefusal::kMissing: return "is not there";
    case RewriteRefusal::kSymbolicLink: return "is a symbolic link";
    case RewriteRefusal::kHardLinks: return "has other hard links";
    case RewriteRefusal::kOtherOwner: return "belongs to another user";
    case RewriteRefusal::kNotRegular: return "is not a regular file";
    case RewriteRefusal::kOther: break;
  }
  return "cannot be opened";
}

namespace {

// Opens `path` with `flags` (O_NONBLOCK added, so that a named pipe cannot
// stall the open) and keeps it only when it is a regular file with no
// other hard link, owned by `owner` or the running user: 0, or the error
// with `refusal` telling why. The checks are made on the opened descriptor.
int OpenChecked(const std::string& path, int flags, uint32_t owner, FileHandle& file, RewriteRefusal& refusal) {
  file.Reset();
  refusal = RewriteRefusal::kNone;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      refusal = RewriteRefusal::kMissing;
    } else if (error == ELOOP) {
      refusal = RewriteRefusal::kSymbolicLink;
    } else {
      refusal = RewriteRefusal::kOther;
    }
    return error == ELOOP ? kDosAccessDenied : DosErrorFromErrno(error);
  }
  file.Reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    refusal = RewriteRefusal::kOther;
  } else if (!S_ISREG(st.st_mode)) {
    refusal = RewriteRefusal::kNotRegular;
  } else if (st.st_nlink > 1) {
    // A second name planted beside someone else's file, maybe one its
    // maker could not even read.
    refusal = RewriteRefusal::kHardLinks;
  } else if (st.st_uid != owner && st.st_uid != ::geteuid()) {
    refusal = RewriteRefusal::kOtherOwner;
  }
  if (refusal != RewriteRefusal::kNone) {
    file.Reset();
    return kDosAccessDenied;
  }
  ::fcntl(fd, F_SETFL, 0);
  return 0;
}

}  // namespace

int OpenForRewrite(const std::string& path, bool followLink, bool write, FileHandle& file,
                   std::string& target, RewriteRefusal& refusal) {
  target = path;
  if (followLink) {
    // The link is resolved once; from here on only its target is used, and
    // that must pass the same checks.
    std::vector<char> buffer(PATH_MAX + 1);
    if (::realpath(path.c_str(), buffer.data()) != nullptr) target = buffer.data();
  }
  // Rewriting replaces the file by a new one of the program's user:
  // another user's file would change hands (and lose its owner's rights).
  return OpenChecked(target, (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW, ::geteuid(), file, refusal);
}

bool PathListed(const std::string& list, const std::string& path) {
  const std::string wanted = ExpandPath(path);
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    if (end > pos && ExpandPath(list.substr(pos, end - pos)) == wanted) return true;
    pos = end + 1;
  }
  return false;
}

uint32_t RunningUser() { return static_cast<uint32_t>(::geteuid()); }

int OpenOwnedInput(const std::string& path, bool followLink, uint32_t owner, FileHandle& file,
                   RewriteRefusal& refusal) {
  return OpenChecked(path, O_RDONLY | (followLink ? 0 : O_NOFOLLOW), owner, file, refusal);
}

// Renames without replacing an existing entry. File systems that cannot do
// that in one step get a hard link and an unlink, which fails on an existing
// name just the same; those without hard links a check just before the
// rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (CurrentFileCalls().RenameNoReplace(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EEXIST) return kDosAccessDenied;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
  if (CurrentFileCalls().Link(from.c_str(), to.c_str()) == 0) {
    CurrentFileCalls().Unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return kDosAccessDenied;
  if (errno != EPERM && errno != EOPNOTSUPP) return LastError();
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return kDosAccessDenied;
  return CurrentFileCalls().Rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

int OpenOrCreateForWrite(const std::string& path, bool append, int mode, int& fd) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int err = OpenExistingForWrite(path, append, fd);
    if (err != kDosFileNotFound) return err;
    err = CreateExclusive(path, mode, fd);
    // Another program created it between the two calls: open that one.
    if (err != kDosFileExists) return err;
  }
  return kDosAccessDenied;
}

int WriteAllBytes(int fd, const void* data, std::size_t size) {
  if (fd < 0) return kDosAccessDenied;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = CurrentFileCalls().Write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return kDosDiskFull;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int AppendToFile(const std::string& path, std::string_view bytes) {
  FileHandle file;
  int err = OpenOrCreateForWrite(path, true, 0644, file);
  if (err != 0) return err;
  err = file.Write(bytes.data(), bytes.size());
  if (const int closeError = file.Close(); closeError != 0 && err == 0) err = closeError;
  return err;
}

int WriteAllBytesAt(int fd, int64_t offset, const void* data, std::size_t size) {
  if (fd < 0) return kDosAccessDenied;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = CurrentFileCalls().WriteAt(fd, bytes, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return kDosDiskFull;
    bytes += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadBytesAt(int fd, int64_t offset, void* data, std::size_t size, std::size_t& got) {
  got = 0;
  if (fd < 0) return kDosAccessDenied;
  char* bytes = static_cast<char*>(data);
  while (got < size) {
    ssize_t n = ::pread(fd, bytes + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int OpenInput(const std::string& path, int& fd, bool noLinks) {
  return OpenRegular(path, O_RDONLY | (noLinks ? O_NOFOLLOW : 0), fd);
}

int ReadWholeInput(const std::string& path, std::string& data, int64_t limit) {
  data.clear();
  FileHandle file;
  int err = OpenInput(path, file);
  if (err != 0) return err;
  char block[65536];
  for (;;) {
    std::size_t got = 0;
    err = file.ReadAt(static_cast<int64_t>(data.size()), block, sizeof block, got);
    if (err != 0 || got == 0) break;
    if (static_cast<int64_t>(data.size() + got) >= limit) {
      err = kDosAccessDenied;
      break;
    }
    data.append(block, got);
  }
  file.Close();
  if (err != 0) data.clear();
  return err;
}

namespace {

// Runs one of the opening functions and puts what it opened into `file`.
template <typename Open>
int OpenInto(FileHandle& file, Open open) {
  int fd = -1;
  const int err = open(fd);
  file.Reset(err == 0 ? fd : -1);
  return err;
}

}  // namespace

int CreateExclusive(const std::string& path, int mode, FileHandle& file) {
  return OpenInto(file, [&](int& fd) { return CreateExclusive(path, mode, fd); });
}

int OpenExistingForWrite(const std::string& path, bool append, FileHandle& file) {
  return OpenInto(file, [&](int& fd) { return OpenExistingForWrite(path, append, fd); });
}

int OpenOrCreateForWrite(const std::string& path, bool append, int mode, FileHandle& file) {
  return OpenInto(file, [&](int& fd) { return OpenOrCreateForWrite(path, append, mode, fd); });
}

int OpenExistingForUpdate(const std::string& path, FileHandle& file) {
  return OpenInto(file, [&](int& fd) { return OpenExistingForUpdate(path, fd); });
}

int OpenInput(const std::string& path, FileHandle& file, bool noLinks) {
  return OpenInto(file, [&](int& fd) { return OpenInput(path, fd, noLinks); });
}

std::FILE* OpenAppendStream(const std::string& path, int* error) {
  int fd = -1;
  const int err = OpenOrCreateForWrite(path, true, 0644, fd);
  if (error != nullptr) *error = err;
  if (err != 0) return nullptr;
  // Another user's file at the name (a log directory others may write
  // to) is not appended to: run as root, the program would write into a
  // file someone else reads and controls.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    if (error != nullptr) *error = kDosAccessDenied;
    ::close(fd);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "ab");
  if (stream == nullptr) {
    if (error != nullptr) *error = LastError();
    ::close(fd);
  }
  return stream;
}

int CreateWorkFile(const std::string& path, int& fd) {
  const int flags = O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  FileCalls& calls = CurrentFileCalls();
  fd = calls.Create(path.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // unlink removes a link itself, never its target.
    if (calls.Unlink(path.c_str()) == 0 || errno == ENOENT) fd = calls.Create(path.c_str(), flags, 0600);
  }
  return fd < 0 ? LastError() : 0;
}

TemporaryFile::~TemporaryFile() { Discard(); }

int TemporaryFile::Create(const std::string& directory, std::string_view prefix, int mode) {
  Discard();
  const mode_t wanted = static_cast<mode_t>(mode) & ~CurrentUmask();
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = directory.empty() ? std::string("./") : WithTrailingSlash(directory);
    // Every temporary file bears the common prefix, so that the next run
    // finds one a killed run left and removes it.
    if (!prefix.starts_with(kTemporaryPrefix)) name.append(kTemporaryPrefix);
    name.append(prefix);
    name += "XXXXXX";
    // mkstemp picks an unpredictable name and opens it with O_CREAT|O_EXCL,
    // mode 0600; the mode asked for is set only once the file is locked.
    int fd = CurrentFileCalls().CreateTemporary(name.data());
    if (fd < 0) return LastError();
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Another run cleaning the directory may have taken the new file for a
    // leftover in the moment before the lock: then it is given up and a
    // new one made.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (taken || !StillNamed(fd, name)) {
      ::close(fd);
      continue;
    }
    if (::fchmod(fd, wanted) != 0) {
      int err = LastError();
      ::close(fd);
      CurrentFileCalls().Unlink(name.c_str());
      return err;
    }
    fd_ = fd;
    synced_ = false;
    path_ = std::move(name);
    return 0;
  }
  return kDosAccessDenied;
}

int TemporaryFile::CreateFor(const std::string& target, int mode) {
  return Create(SplitPath(target).directory, ".qorva-", mode);
}

int TemporaryFile::Commit(const std::string& target, bool replace) {
  if (fd_ < 0) return kDosAccessDenied;
  FileCalls& calls = CurrentFileCalls();
  int err = calls.Sync(fd_) == 0 ? 0 : LastError();
  if (::close(fd_) != 0 && err == 0) err = LastError();
  fd_ = -1;
  if (err == 0) err = replace ? (calls.Rename(path_.c_str(), target.c_str()) == 0 ? 0 : LastError())
                              : RenameNoReplace(path_, target);
  if (err != 0) calls.Unlink(path_.c_str());
  path_.clear();
  return err;
}

int TemporaryFile::CommitNew(const std::string& target) {
  if (fd_ < 0) return kDosAccessDenied;
  int err = 0;
  if (!synced_) err = CurrentFileCalls().Sync(fd_) == 0 ? 0 : LastError();
  synced_ = err == 0;
  if (err == 0) err = RenameNoReplace(path_, target);
  if (err == 0) {
    // Renamed: the name is the target's now, the lock goes with the close.
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    return 0;
  }
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return kDosFileExists;
  Discard();
  return err;
}

int TemporaryFile::Status(FileStatus& status) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return fd_ < 0 ? kDosAccessDenied : LastError();
  status = StatusFromStat(st);
  return 0;
}

int TemporaryFile::Discard() {
  int err = 0;
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty() && CurrentFileCalls().Unlink(path_.c_str()) != 0 && errno != ENOENT) err = LastError();
  fd_ = -1;
  path_.clear();
  return err;
}

}  // namespace qorva
