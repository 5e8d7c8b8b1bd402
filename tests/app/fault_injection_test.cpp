// A whole station run (scan, reports, posting, download counters, archive,
// log cut) with one of its file-changing calls failed: the first, then the
// second, and so on until a run meets no failure (a call made again and
// again at one place is failed at a few of its times). Each run that met one
// ends with a message naming the file and the reason and a non-zero exit
// code (or, where the failure harms nothing, as a clean run ends), leaves
// every file it touches whole, and the run after it ends as a clean run
// does. SQLite's own writes are failed through its system-call table.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/demo_station.h"
#include "core/download_mark.h"
#include "platform/file_calls.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "platform/stop_signals.h"

namespace qorva::test {
namespace {

// Counts the calls that change files; the n-th fails with the error a
// full disk or a failing disk gives for its kind.
class FailingCalls : public FileCalls {
 public:
  int calls = 0;
  int failAt = 0;       // 0: none fails
  std::string failed;   // what failed and where, empty while none did
  int error = 0;
  bool bySqlite = false;  // the failed call was SQLite's

  // Whether this call is the one to fail; then errno is set.
  bool recordSites = false;
  std::vector<std::string> sites;  // with recordSites: what each call was

  bool Fails(const char* kind, int err, const char* path) {
    if (recordSites) sites.push_back(std::string(kind) + " " + path);
    if (++calls != failAt) return false;
    failed = std::string(kind) + " of " + path;
    error = err;
    errno = err;
    return true;
  }
  bool Fails(const char* kind, int err, int fd) {
    if (calls + 1 != failAt && !recordSites) return Fails(kind, err, "");
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), path, sizeof path - 1) < 0) std::strcpy(path, "?");
    return Fails(kind, err, path);
  }

  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return Fails("write", ENOSPC, fd) ? -1 : FileCalls::Write(fd, data, size);
  }
  ssize_t WriteAt(int fd, const void* data, std::size_t size, int64_t offset) override {
    return Fails("write", ENOSPC, fd) ? -1 : FileCalls::WriteAt(fd, data, size, offset);
  }
  int Sync(int fd) override { return Fails("fsync", EIO, fd) ? -1 : FileCalls::Sync(fd); }
  int Truncate(int fd, int64_t size) override { return Fails("truncate", EIO, fd) ? -1 : FileCalls::Truncate(fd, size); }
  int Create(const char* path, int flags, int mode) override {
    return Fails("create", ENOSPC, path) ? -1 : FileCalls::Create(path, flags, mode);
  }
  int CreateTemporary(char* name) override { return Fails("create", ENOSPC, name) ? -1 : FileCalls::CreateTemporary(name); }
  int Rename(const char* from, const char* to) override { return Fails("rename", EACCES, to) ? -1 : FileCalls::Rename(from, to); }
  int RenameNoReplace(const char* from, const char* to) override {
    return Fails("rename", EACCES, to) ? -1 : FileCalls::RenameNoReplace(from, to);
  }
  int Link(const char* existing, const char* name) override {
    return Fails("link", EACCES, name) ? -1 : FileCalls::Link(existing, name);
  }
  int Unlink(const char* path) override { return Fails("unlink", EACCES, path) ? -1 : FileCalls::Unlink(path); }
};

// SQLite's writes, cuts and removals, counted with the run's own.
FailingCalls* gSqliteCalls = nullptr;
sqlite3_syscall_ptr gRealWrite, gRealPwrite, gRealPwrite64, gRealTruncate, gRealUnlink;

template <typename F>
F As(sqlite3_syscall_ptr f) {
  return reinterpret_cast<F>(f);
}

ssize_t SqliteWrite(int fd, const void* data, size_t size) {
  if (gSqliteCalls != nullptr && gSqliteCalls->Fails("write", ENOSPC, fd) && (gSqliteCalls->bySqlite = true)) return -1;
  return As<ssize_t (*)(int, const void*, size_t)>(gRealWrite)(fd, data, size);
}
ssize_t SqlitePwrite(int fd, const void* data, size_t size, off_t offset) {
  if (gSqliteCalls != nullptr && gSqliteCalls->Fails("write", ENOSPC, fd) && (gSqliteCalls->bySqlite = true)) return -1;
  return As<ssize_t (*)(int, const void*, size_t, off_t)>(gRealPwrite)(fd, data, size, offset);
}
ssize_t SqlitePwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (gSqliteCalls != nullptr && gSqliteCalls->Fails("write", ENOSPC, fd) && (gSqliteCalls->bySqlite = true)) return -1;
  return As<ssize_t (*)(int, const void*, size_t, off64_t)>(gRealPwrite64)(fd, data, size, offset);
}
int SqliteTruncate(int fd, off_t size) {
  if (gSqliteCalls != nullptr && gSqliteCalls->Fails("truncate", EIO, fd) && (gSqliteCalls->bySqlite = true)) return -1;
  return As<int (*)(int, off_t)>(gRealTruncate)(fd, size);
}
int SqliteUnlink(const char* path) {
  if (gSqliteCalls != nullptr && gSqliteCalls->Fails("unlink", EACCES, path) && (gSqliteCalls->bySqlite = true)) return -1;
  return As<int (*)(const char*)>(gRealUnlink)(path);
}

// Puts the counting calls into SQLite's table of system calls for the
// object's life.
class SqliteCallsInstalled {
 public:
  SqliteCallsInstalled() {
    sqlite3_initialize();
    vfs_ = sqlite3_vfs_find(nullptr);
    struct Entry {
      const char* name;
      sqlite3_syscall_ptr* real;
      sqlite3_syscall_ptr replacement;
    };
    const Entry entries[] = {
        {"write", &gRealWrite, reinterpret_cast<sqlite3_syscall_ptr>(&SqliteWrite)},
        {"pwrite", &gRealPwrite, reinterpret_cast<sqlite3_syscall_ptr>(&SqlitePwrite)},
        {"pwrite64", &gRealPwrite64, reinterpret_cast<sqlite3_syscall_ptr>(&SqlitePwrite64)},
        {"ftruncate", &gRealTruncate, reinterpret_cast<sqlite3_syscall_ptr>(&SqliteTruncate)},
        {"unlink", &gRealUnlink, reinterpret_cast<sqlite3_syscall_ptr>(&SqliteUnlink)},
    };
    for (const Entry& e : entries) {
      *e.real = vfs_->xGetSystemCall(vfs_, e.name);
      if (*e.real != nullptr) vfs_->xSetSystemCall(vfs_, e.name, e.replacement);
    }
  }
  ~SqliteCallsInstalled() { vfs_->xSetSystemCall(vfs_, nullptr, nullptr); }
  SqliteCallsInstalled(const SqliteCallsInstalled&) = delete;
  SqliteCallsInstalled& operator=(const SqliteCallsInstalled&) = delete;

 private:
  sqlite3_vfs* vfs_ = nullptr;
};

class FaultPlatform : public FakePlatform {
 public:
  explicit FaultPlatform(const DemoStation& station) {
    now = kToday;
    home = station.home.str();
  }
  FailingCalls calls;
  FileCalls* Files() override { return &calls; }
};

// One run of the station failing its n-th call (0: none); `calls` tells
// what happened.
int RunFailing(const DemoStation& station, int n, FailingCalls& calls, std::string* output) {
  ResetStopSignal();
  FaultPlatform platform(station);
  platform.calls.failAt = n;
  platform.calls.recordSites = calls.recordSites;
  gSqliteCalls = &platform.calls;
  const int exitCode = RunStation(platform, output);
  gSqliteCalls = nullptr;
  ResetStopSignal();
  calls = platform.calls;
  return exitCode;
}

// What an archive holds, as text: its sessions and files, and whether
// SQLite finds it sound.
std::string ArchiveContents(const std::string& path) {
  if (!fs::exists(path)) return "(none)";
  sqlite3* db = nullptr;
  std::string text;
  // Opened for writing, as the next run opens it: a journal a failed
  // commit left behind is rolled back first.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    for (const char* query : {"PRAGMA integrity_check", "SELECT count(*) FROM sessions", "SELECT count(*) FROM files"}) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) != SQLITE_OK) {
        text += std::string(query) + ": " + sqlite3_errmsg(db) + "; ";
        continue;
      }
      while (sqlite3_step(st) == SQLITE_ROW) text += reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) + std::string(" ");
      sqlite3_finalize(st);
    }
  } else {
    text = "cannot be opened";
  }
  sqlite3_close(db);
  return text;
}

std::map<std::string, std::string> Archives(const DemoStation& station) {
  std::map<std::string, std::string> archives;
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "archive" + std::to_string(n) + ".db";
    archives[name] = ArchiveContents(station.Dir(name));
  }
  return archives;
}

// The place of a call, the same in every run of a station: its kind and
// file, the station's directory left out and a temporary file's random
// ending too.
std::string Site(const std::string& call, const std::string& home) {
  std::string site = call;
  if (const std::size_t at = site.find(home); at != std::string::npos) site.erase(at, home.size());
  if (const std::size_t at = site.find(kTemporaryPrefix); at != std::string::npos && site.size() >= at + 6 + kTemporaryPrefix.size())
    site.erase(site.size() - 6);
  return site;
}

// The reports of the station without the work files of its store: one
// whose removal failed stays beside them until the next run starts the
// section (which the checks after that run see).
std::map<std::string, std::string> ReportsOnly(const DemoStation& station) {
  std::map<std::string, std::string> reports = station.Reports();
  std::erase_if(reports, [](const auto& entry) {
    const std::string& name = entry.first;
    return name.ends_with("-") || name.ends_with("%") || name.ends_with("$") || name.ends_with("#");
  });
  return reports;
}

// Whether a line of the run's output names a file under `home` and the
// reason of the failure: the system's words for the error, or SQLite's for
// one of its calls.
bool Told(const std::string& output, const std::string& home, const FailingCalls& calls) {
  const std::string reasons[] = {ErrorReason(DosErrorFromErrno(calls.error)), sqlite3_errstr(SQLITE_FULL),
                                 sqlite3_errstr(SQLITE_IOERR)};
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string_view line(output.data() + at, end - at);
    if (line.find(home) != std::string_view::npos) {
      for (std::size_t r = 0; r < (calls.bySqlite ? 3u : 1u); ++r)
        if (line.find(reasons[r]) != std::string_view::npos) return true;
    }
    at = end + 1;
  }
  return false;
}

// A Files.Bbs without its counters: one the counting stopped in has some
// raised and others not, and is whole when it is the same list apart
// from them.
std::string WithoutCounters(const std::string& list) {
  std::string text;
  for (char c : list)
    if (c < '0' || c > '9') text += c;
  for (std::size_t at; (at = text.find("[] ")) != std::string::npos;) text.erase(at, 3);
  return text;
}

// The files that are in none of the states `whole` (before the run, after
// a clean one, ...). The download marks are one record per section, and a
// section that was skipped keeps its own: each record is checked alone.
std::string Spoiled(const std::map<std::string, std::string>& got,
                    const std::vector<std::map<std::string, std::string>>& whole) {
  std::string text;
  for (const auto& [name, listed] : got) {
    const bool filesBbs = name.ends_with("Files.Bbs");
    const std::string bytes = filesBbs ? WithoutCounters(listed) : listed;
    const std::size_t record = name == "QORVA.Dlc" ? 4 : std::max<std::size_t>(bytes.size(), 1);
    bool found = true;
    for (std::size_t at = 0; at < std::max<std::size_t>(bytes.size(), 1); at += record) {
      bool recordFound = false;
      for (const auto& files : whole) {
        const auto it = files.find(name);
        if (it == files.end()) continue;
        const std::string other = filesBbs ? WithoutCounters(it->second) : it->second;
        recordFound = recordFound || (other.size() == bytes.size() && other.compare(at, record, bytes, at, record) == 0);
      }
      found = found && recordFound;
    }
    if (!found) text += name + " spoiled: " + bytes.substr(0, 120) + "; ";
  }
  return text;
}

TEST(FaultInjection, AnyFailedFileCallOfAStationRunIsToldLosesNothingAndTheNextRunIsClean) {
  const SqliteCallsInstalled sqlite;
  std::map<std::string, std::string> before, cleanCounts, cleanReports, cleanArchives;
  int cleanCalls = 0;
  int messages = -1;
  std::vector<std::string> sites;  // of each call of the clean run
  {
    DemoStation station;
    station.AddArchives();
    before = station.Counts();
    FailingCalls calls;
    calls.recordSites = true;
    std::string out;
    ASSERT_EQ(RunFailing(station, 0, calls, &out), 0) << out;
    cleanCalls = calls.calls;
    for (const std::string& call : calls.sites) sites.push_back(Site(call, station.home.str()));
    cleanCounts = station.Counts();
    cleanReports = station.Reports();
    cleanArchives = Archives(station);
    if (HaveTosser()) messages = TossAndCount(station);
  }
  ASSERT_GT(cleanCalls, 20);
  // Download marks that were made but never set say what no marks say.
  std::map<std::string, std::string> unmarked = before;
  unmarked["QORVA.Dlc"] = std::string(4 * kDownloadMarkRecords, '\0');
  ASSERT_NE(cleanCounts, before);
  RecordProperty("fileCalls", cleanCalls);
  // The same call at the same place (the rewrite of one Files.Bbs for
  // each download it counts, the writes of one work file) is failed at its
  // first, second and last time only; the sanitizer build, some ten times
  // slower, fails each place the first time only. Every place of the run
  // is met.
#ifdef QORVA_SANITIZED
  constexpr int kTimesAPlace = 1;
  constexpr bool kLastTimeToo = false;
#else
  constexpr int kTimesAPlace = 2;
  constexpr bool kLastTimeToo = true;
#endif
  std::map<std::string, int> failedAt, lastAt;
  for (int n = 1; n <= cleanCalls; ++n) lastAt[sites[static_cast<std::size_t>(n) - 1]] = n;
  bool reachedTheEnd = false;
  int injected = 0;
  for (int n = 1; n <= 2 * cleanCalls + 50; ++n) {
    if (n <= cleanCalls) {
      const std::string& site = sites[static_cast<std::size_t>(n) - 1];
      if (++failedAt[site] > kTimesAPlace && !(kLastTimeToo && lastAt[site] == n)) continue;
    }
    DemoStation station;
    station.AddArchives();
    FailingCalls calls;
    std::string out;
    const int exitCode = RunFailing(station, n, calls, &out);
    if (calls.failed.empty()) {
      EXPECT_EQ(exitCode, 0) << out;
      reachedTheEnd = true;
      break;
    }
    SCOPED_TRACE(calls.failed + " failed at call " + std::to_string(n) + " of " + std::to_string(cleanCalls));
    ++injected;
    const bool harmless = exitCode == 0;
    if (harmless) {
      // Told as success only when nothing came out otherwise.
      EXPECT_EQ(Differences(station.Counts(), cleanCounts), "") << out;
      EXPECT_EQ(Differences(ReportsOnly(station), cleanReports), "") << out;
    } else {
      // One line names the file it befell and the reason.
      EXPECT_TRUE(Told(out, station.home.str(), calls)) << out;
    }
    EXPECT_EQ(Spoiled(station.Counts(), {before, unmarked, cleanCounts}), "") << out;
    EXPECT_EQ(Spoiled(ReportsOnly(station), {cleanReports}), "") << out;
    for (const auto& [name, contents] : Archives(station))
      EXPECT_TRUE(contents == "(none)" || contents.starts_with("ok ")) << name << ": " << contents;
    // Every packet whole (the tosser takes them all).
    const int postedBefore = messages >= 0 ? TossAndCount(station) : 0;
    EXPECT_GE(postedBefore, 0) << out;
    EXPECT_LE(postedBefore, messages) << out;
    // The next run mends everything: the counters, the cut file, the
    // reports and the archives are those of a clean run.
    std::string next;
    ASSERT_EQ(RunFailing(station, 0, calls, &next), 0) << out << "\n----\n" << next;
    EXPECT_EQ(Differences(station.Counts(), cleanCounts), "");
    EXPECT_EQ(Differences(station.Reports(), cleanReports), "");
    EXPECT_EQ(Differences(Archives(station), cleanArchives), "");
    EXPECT_FALSE(fs::exists(station.home.path() / "QORVA.Lst"));
    // After a stop the next run posts only what the stopped one had not:
    // each message once. After a run that ended, with a section skipped or
    // not, the next one posts all its reports anew, as after a clean run.
    if (messages >= 0) {
      const int posted = TossAndCount(station);
      EXPECT_TRUE(posted == messages || posted == postedBefore + messages)
          << posted << " messages after " << postedBefore << ", exit code " << exitCode << "\n" << out;
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(reachedTheEnd);
  RecordProperty("failedCalls", injected);
}

}  // namespace
}  // namespace qorva::test
