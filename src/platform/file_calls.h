#pragma once
// The system calls by which the program changes files: writing, flushing to
// disk, cutting, creating, renaming, linking and removing. Every file
// function of the platform layer makes them through the FileCalls in force,
// so that a test can put in calls of its own that fail a chosen one (the
// N-th write, rename or flush) with a chosen error, and see that the run
// says so and loses nothing. The run puts in those of its platform
// (Platform::Files); without them the system's own are made, one virtual
// call per system call, never per byte or line.
// Each call returns what the system call returns and sets errno as it does.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace qorva {

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, int64_t offset);
  virtual int Sync(int fd);
  virtual int Truncate(int fd, int64_t size);
  // open(2) with O_CREAT added to `flags`.
  virtual int Create(const char* path, int flags, int mode);
  // mkstemp(3): the name's closing "XXXXXX" is replaced.
  virtual int CreateTemporary(char* name);
  virtual int Rename(const char* from, const char* to);
  // renameat2(2) with RENAME_NOREPLACE.
  virtual int RenameNoReplace(const char* from, const char* to);
  virtual int Link(const char* existing, const char* name);
  virtual int Unlink(const char* path);
};

// The calls in force.
FileCalls& CurrentFileCalls();

// Puts `calls` in force for the object's life (nullptr leaves those in force
// as they are); those before come back when it goes.
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls* calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls* previous_;
};

}  // namespace qorva
