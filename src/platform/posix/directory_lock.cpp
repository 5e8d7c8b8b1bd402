/*
 * Keeps an exclusive flock on one directory for as long as fd_ stays open. TryLock returns at once
 * if that lock already covers the directory; otherwise it drops the old lock first, so after a
 * failure none is held.
 */
#include "platform/directory_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace qorva {

int DirectoryLock::TryLock(const std::string& directory) {
  if (Covers(directory)) return 0;
  Unlock();
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    int err = errno == EWOULDBLOCK ? kDosSharingConflict : DosErrorFromErrno(errno);
    ::close(fd);
    return err;
  }
  fd_ = fd;
  return 0;
}

void DirectoryLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

bool DirectoryLock::Covers(const std::string& directory) const {
  if (fd_ < 0) return false;
  struct stat held {}, named {};
  // Device and inode are compared, not text, so two spellings of one directory match.
  return ::fstat(fd_, &held) == 0 && ::stat(directory.empty() ? "." : directory.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace qorva
