#pragma once
// Helpers shared by the tests: a platform with a fixed clock and drives, a
// context whose console output is captured, and temporary directories.
#include <filesystem>
#include <map>
#include <string>

#include "app/run_context.h"

// QORVA_SANITIZED: built with the address or undefined-behaviour
// sanitizer, where a few slow or preloading cases are left to the plain build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QORVA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QORVA_SANITIZED 1
#endif

namespace qorva::test {

class FakePlatform : public Platform {
 public:
  LocalDateTime now;            // "today" and the clock; Sleep advances it
  int64_t memory = 16 * 1024 * 1024;
  std::string home = "./";
  std::map<char, DriveInfo> drives;
  int utcOffsetMinutes = 180;   // the local clock's lead over UTC

  LocalDateTime Now() override { return now; }
  void Sleep(int hundredths) override;
  int64_t AvailableMemory() override { return memory; }
  OsVersionInfo OsVersion() override { return {6, 1}; }
  std::string OsNameText() override { return "Linux 6.1"; }
  int64_t UptimeSeconds() override { return 90061; }
  DriveInfo QueryDrive(char letter) override;
  std::string HomeDirectory() override { return home; }
  bool StdoutIsTerminal() override { return false; }
  int UtcOffsetMinutes() override { return utcOffsetMinutes; }
};

// A fresh directory under the system's temporary directory, removed with
// the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string() + "/"; }  // with trailing "/"
 private:
  std::filesystem::path path_;
};

// A run context on a FakePlatform whose console writes into memory.
class TestContext {
 public:
  TestContext();
  ~TestContext();
  FakePlatform platform;
  RunContext ctx{platform};
  // Everything written to the console so far.
  std::string Output();
 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
};

// Makes `dir` a home directory: copies the built language file, help file
// and shipped templates (St*.Tpl) from the build directory into it; with
// `withProgram` also the qorva program itself.
void InstallHomeFiles(const std::filesystem::path& dir, bool withProgram = false);

// The logs of the demo station in examples/station/logs, without ".log".
inline constexpr const char* kStationLogs[] = {"binkd", "t-mail", "gpm"};

// Runs `command` with /bin/sh, standard error joined to standard output.
// The exit code is the command's, or 128 + the signal that ended it.
struct ShellResult {
  int exitCode = -1;
  std::string output;
};
ShellResult RunShell(const std::string& command);

std::string ReadFile(const std::filesystem::path& path);
// The bytes packed as one gzip member, as logrotate's `compress` writes it.
std::string Gzip(const std::string& bytes);
// "YYYY-MM-DD HH:MM:SS" of a time value (read unsigned, as the calendar does).
std::string MomentText(int32_t time);

// libfaketime, which the faketime program preloads; empty when it is not
// installed. Tests preload it themselves (LD_PRELOAD and FAKETIME): the
// faketime program keeps a semaphore and shared memory named by its
// process number, which a killed run leaves behind and a later process of
// the same number then cannot create ("sem_open: File exists").
std::string FaketimeLibrary();
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qorva::test
