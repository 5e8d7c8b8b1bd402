#pragma once
// An open file owned by one object, and what the system tells of a file.
// Code outside the platform layer holds a FileHandle rather than a raw
// descriptor: the file is closed when the handle goes, whatever way the
// code leaves, and a close that matters (one after writing) is asked for
// with Close, which reports its failure.
// Functions return 0 or a DOS error number (see DosErrorFromErrno).
#include <cstddef>
#include <cstdint>

namespace qorva {

// A file's kind, size, identity and modification time.
struct FileStatus {
  bool regular = false;
  bool directory = false;
  int64_t size = 0;
  int mode = 0;  // permission bits, 07777
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 1;   // names the file has (hard links)
  uint32_t owner = 0;   // user id of the owner
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  // The same file (device and inode), whatever names led to it.
  bool SameFile(const FileStatus& other) const { return device == other.device && inode == other.inode; }
  // The same file with the same size and modification time: nobody wrote
  // to it or replaced it in between.
  bool Unchanged(const FileStatus& other) const {
    return SameFile(other) && size == other.size && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
};

// One open file. Move-only; the file is closed when the handle is
// destroyed or another file is put into it.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor, for the platform functions that take one.
  int fd() const { return fd_; }
  // Closes what is held and takes over `fd` (-1 holds nothing).
  void Reset(int fd = -1);
  // Closes the file: 0, or the DOS error of a close that failed (written
  // data may not have reached the disk). A handle holding nothing gives 0.
  int Close();

  int Status(FileStatus& status) const;
  // Reads up to `size` bytes at the current position and moves it on;
  // an interrupted read is retried. `got` is 0 at the end of the file.
  int Read(void* data, std::size_t size, std::size_t& got);
  // Reads at `offset` as ReadBytesAt does: short only at the end.
  int ReadAt(int64_t offset, void* data, std::size_t size, std::size_t& got) const;
  // Writes all bytes at the current position (as WriteAllBytes does), or
  // at `offset` (as WriteAllBytesAt does).
  int Write(const void* data, std::size_t size);
  int WriteAt(int64_t offset, const void* data, std::size_t size);
  // Cuts the file to `size` bytes.
  int Truncate(int64_t size);
  // Flushes the file's data to the disk.
  int Sync();
  // The current position, or -1 when it cannot be told.
  int64_t Position() const;

 private:
  int fd_ = -1;
};

}  // namespace qorva
