#pragma once
// The system services the program needs, behind one interface so that tests
// can fix "today", the clock, the memory figure and the drives. The POSIX
// implementation is in platform/posix/.
#include <cstdint>
#include <memory>
#include <string>

namespace qorva {

class FileCalls;

// Local date and time, no time zone applied.
struct LocalDateTime {
  int year = 1980;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int weekday = 0; // 0 Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

struct OsVersionInfo {
  int major = 0;
  int minor = 0;
};

// One drive letter of the disk report (letters C to Z).
struct DriveInfo {
  bool present = false;
  std::string mountPoint;  // directory the letter stands for
  std::string label;       // volume label, or the kind in brackets
  int64_t totalBytes = 0;
  int64_t freeBytes = 0;   // available to users (not the blocks kept for root)
  int64_t usedBytes = -1;  // blocks in use; -1 unknown (then total - free)
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual LocalDateTime Now() = 0;
  // Gives up the processor for about the given hundredths of a second.
  virtual void Sleep(int hundredths) = 0;
  // Bytes that can still be allocated, capped at 2147483647.
  virtual int64_t AvailableMemory() = 0;
  virtual OsVersionInfo OsVersion() = 0;
  // "Linux 6.1" and the like.
  virtual std::string OsNameText() = 0;
  // Seconds since the system started.
  virtual int64_t UptimeSeconds() = 0;
  // Drive letter 'C'..'Z'.
  virtual DriveInfo QueryDrive(char letter) = 0;
  // Real path of the running program's directory, with a trailing "/".
  virtual std::string HomeDirectory() = 0;
  // Whether standard output is a terminal (cursor hiding only then).
  virtual bool StdoutIsTerminal() = 0;
  // Minutes the local clock is ahead of UTC now (negative west of
  // Greenwich). A platform that does not know says 0.
  virtual int UtcOffsetMinutes() { return 0; }
  // The calls a run on this platform changes files by (see
  // platform/file_calls.h); nullptr: those of the system.
  virtual FileCalls* Files() { return nullptr; }
};

// The real system.
std::unique_ptr<Platform> MakePosixPlatform();

}  // namespace qorva
