/*
 * Carries out FileHandle's operations on its descriptor and turns failed system calls into DOS
 * error numbers. Truncate and Sync go through CurrentFileCalls, positioned reads and all writes
 * through the shared byte helpers, and the rest call the system directly. Close is the one place
 * where a held descriptor is given up.
 */
#include "platform/file_handle.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/files.h"
#include "platform/posix/file_status.h"
#include "platform/safe_files.h"

namespace qorva {

FileStatus StatusFromStat(const struct stat& st) {
  FileStatus status;
  status.regular = S_ISREG(st.st_mode);
  status.directory = S_ISDIR(st.st_mode);
  status.size = static_cast<int64_t>(st.st_size);
  status.mode = static_cast<int>(st.st_mode & 07777);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.links = static_cast<uint64_t>(st.st_nlink);
  status.owner = static_cast<uint32_t>(st.st_uid);
  status.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return status;
}

// Without the self test, moving a handle onto itself would close its file.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Reset(other.fd_);
    other.fd_ = -1;
  }
  return *this;
}

// The result of the close is dropped here; a caller that must know whether its writes held calls
// Close first.
void FileHandle::Reset(int fd) {
  Close();
  fd_ = fd;
}

int FileHandle::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  // Cleared before the close, so that no later call closes the number again: even after a failed
  // close, Linux may already have given it to another file.
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : DosErrorFromErrno(errno);
}

int FileHandle::Status(FileStatus& status) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  status = StatusFromStat(st);
  return 0;
}

int FileHandle::Read(void* data, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = ::read(fd_, data, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

int FileHandle::ReadAt(int64_t offset, void* data, std::size_t size, std::size_t& got) const {
  return ReadBytesAt(fd_, offset, data, size, got);
}

int FileHandle::Write(const void* data, std::size_t size) { return WriteAllBytes(fd_, data, size); }

int FileHandle::WriteAt(int64_t offset, const void* data, std::size_t size) {
  return WriteAllBytesAt(fd_, offset, data, size);
}

int FileHandle::Truncate(int64_t size) {
  return CurrentFileCalls().Truncate(fd_, size) == 0 ? 0 : DosErrorFromErrno(errno);
}

int FileHandle::Sync() { return CurrentFileCalls().Sync(fd_) == 0 ? 0 : DosErrorFromErrno(errno); }

int64_t FileHandle::Position() const {
  // Seeking by 0 moves nothing; it fails on a pipe, which gives -1.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

}  // namespace qorva
