/*
 * Passes each file-changing call straight to its system call and keeps one pointer to the set of
 * calls in force. CurrentFileCalls reads that pointer; ScopedFileCalls swaps it and puts it back,
 * so nested scopes must end in the reverse order of their start.
 */
#include "platform/file_calls.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qorva {
namespace {

FileCalls gSystemCalls;
// Starts at the system's own calls, so it is never null before a scope has been made.
FileCalls* gCalls = &gSystemCalls;

}  // namespace

ssize_t FileCalls::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

ssize_t FileCalls::WriteAt(int fd, const void* data, std::size_t size, int64_t offset) {
  return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int FileCalls::Sync(int fd) { return ::fsync(fd); }

int FileCalls::Truncate(int fd, int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

int FileCalls::Create(const char* path, int flags, int mode) {
  return ::open(path, flags | O_CREAT, static_cast<mode_t>(mode));
}

int FileCalls::CreateTemporary(char* name) { return ::mkstemp(name); }

int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

int FileCalls::RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FileCalls::Link(const char* existing, const char* name) { return ::link(existing, name); }

int FileCalls::Unlink(const char* path) { return ::unlink(path); }

FileCalls& CurrentFileCalls() { return *gCalls; }

// The old pointer is saved even for a null `calls`, so the destructor can restore it without a
// test.
ScopedFileCalls::ScopedFileCalls(FileCalls* calls) : previous_(gCalls) {
  if (calls != nullptr) gCalls = calls;
}

ScopedFileCalls::~ScopedFileCalls() { gCalls = previous_; }

}  // namespace qorva
