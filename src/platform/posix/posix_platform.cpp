/*
 * Answers questions about the host system by asking the kernel afresh on each call, through libc
 * calls and the text files under /proc; the class keeps no state between calls. Failures come back
 * as fallback values, not errors: zero, an empty string, a memory cap or a drive not marked
 * present. The helpers above the class read such files and resolve links, and the drive query
 * combines them to turn a letter into a mount, its sizes and a label.
 */
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/posix/drives.h"

namespace qorva {
namespace {

// The largest signed 32-bit value; it also serves as the answer when the amount cannot be found
// out.
constexpr int64_t kMemoryCap = 2147483647;

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of 0. A file that cannot be opened gives an empty string.
std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "\x2f" escapes in the names of /dev/disk/by-label.
std::string DecodeHexEscapes(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must lie inside the name: "a\x20b" turns into "a b", with i moved on by 3 here
    // and by 1 in the loop. A malformed escape is copied as it stands.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      char* end = nullptr;
      std::string hex = name.substr(i + 2, 2);
      long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The volume label of a device, from /dev/disk/by-label; empty when the
// system gives none.
std::string VolumeLabel(const std::string& device) {
  std::string target = RealPath(device);
  if (target.empty()) return {};
  const std::string directory = "/dev/disk/by-label/";
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return {};
  std::string label;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    // The entries are links to device nodes, so both sides are compared fully resolved.
    if (RealPath(directory + e->d_name) == target) {
      label = DecodeHexEscapes(e->d_name);
      break;
    }
  }
  closedir(dir);
  return label;
}

class PosixPlatform : public Platform {
 public:
  LocalDateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    LocalDateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // Taken from the same clock reading as the second, so the two belong together: 987654321 ns
    // gives 98.
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }

  int UtcOffsetMinutes() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Seconds east of UTC, daylight saving included: 19800 gives 330.
    return static_cast<int>(tm.tm_gmtoff / 60);
  }

  void Sleep(int hundredths) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(hundredths * 10));
  }

  int64_t AvailableMemory() override {
    std::istringstream in(ReadSmallFile("/proc/meminfo"));
    std::string key;
    int64_t kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit) {
      if (key == "MemAvailable:") return kilobytes * 1024 > kMemoryCap ? kMemoryCap : kilobytes * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMemoryCap;
    int64_t bytes = static_cast<int64_t>(pages) * pageSize;
    return bytes > kMemoryCap ? kMemoryCap : bytes;
  }

  OsVersionInfo OsVersion() override {
    OsVersionInfo v;
    LinuxName(v.major, v.minor);
    return v;
  }

  std::string OsNameText() override {
    int major = 0, minor = 0;
    return LinuxName(major, minor);
  }

  int64_t UptimeSeconds() override {
    timespec ts{};
    // Unlike CLOCK_MONOTONIC, this clock also counts time spent suspended.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec);
  }

  DriveInfo QueryDrive(char letter) override {
    DriveInfo info;  // a drive that does not answer: total and free -1, no label
    info.totalBytes = info.freeBytes = -1;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'C' || letter > 'Z') return info;
    std::vector<MountEntry> drives = DriveMounts(ParseMountTable(ReadSmallFile("/proc/self/mounts")));
    // C is index 0, so 'd' becomes 'D' and picks the second mount; A and B never answer.
    std::size_t index = static_cast<std::size_t>(letter - 'C');
    if (index >= drives.size()) return info;
    const MountEntry& mount = drives[index];
    struct statvfs vfs {};
    if (::statvfs(mount.mountPoint.c_str(), &vfs) != 0) return info;
    info.present = true;
    info.mountPoint = mount.mountPoint;
    info.totalBytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
    info.freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    // Counts blocks reserved for root as neither used nor free: of 1000 blocks with 200 free and
    // 150 available, 800 are used and 150 free.
    info.usedBytes = static_cast<int64_t>(vfs.f_blocks - vfs.f_bfree) * static_cast<int64_t>(vfs.f_frsize);
    info.label = mount.source.rfind("/dev/", 0) == 0 ? VolumeLabel(mount.source) : std::string();
    if (info.label.empty()) info.label = DriveKindText(mount.type);
    return info;
  }

  std::string HomeDirectory() override {
    std::string exe = RealPath("/proc/self/exe");
    if (exe.empty()) return "./";
    // Keeps the trailing slash, so "/opt/q/app" gives "/opt/q/".
    return exe.substr(0, exe.rfind('/') + 1);
  }

  bool StdoutIsTerminal() override { return isatty(STDOUT_FILENO) != 0; }

 private:
  static std::string LinuxName(int& major, int& minor) {
    utsname u{};
    if (::uname(&u) != 0) {
      major = minor = 0;
      return "Linux";
    }
    return LinuxNameText(u.release, major, minor);
  }
};

}  // namespace

std::unique_ptr<Platform> MakePosixPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace qorva
