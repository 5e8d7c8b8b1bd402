#pragma once
// An exclusive advisory lock (flock) on a directory, so that two runs never
// use one work directory, or one home directory's run files, at the same
// time. The lock goes with the object (and with the process, however it
// ends).
#include <string>

namespace qorva {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { Unlock(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock without waiting. 0 on success (also when this object
  // already holds the same directory); kDosSharingConflict when another
  // holder has it; another DOS error number when the directory cannot be
  // opened or the file system does not lock.
  int TryLock(const std::string& directory);
  void Unlock();
  bool Held() const { return fd_ >= 0; }
  // Whether the lock held is on this very directory (same device and
  // inode, whatever the path that names it).
  bool Covers(const std::string& directory) const;

 private:
  int fd_ = -1;
};

}  // namespace qorva
