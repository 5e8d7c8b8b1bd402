#include <ctime>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"

namespace qorva {
namespace {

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
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }
  void Sleep(int hundredths) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(hundredths * 10));
  }
  int64_t AvailableMemory() override { return 2147483647; }
  OsVersionInfo OsVersion() override { return {}; }
  std::string OsNameText() override { return "Linux"; }
  int64_t UptimeSeconds() override { return 0; }
  DriveInfo QueryDrive(char) override { return {}; }
  std::string HomeDirectory() override { return "./"; }
  bool StdoutIsTerminal() override { return isatty(1) != 0; }
};

}  // namespace

std::unique_ptr<Platform> MakePosixPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace qorva
