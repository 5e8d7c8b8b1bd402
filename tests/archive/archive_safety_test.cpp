// The archive is never left half written and never replaced: a run killed
// at any moment or stopped by a full disk leaves it as it was before or as
// it is after the run; a damaged, foreign or linked database is refused by
// name and left untouched; a new archive is private to its owner.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::ArchiveStation;
using test::ReadFile;
using test::WriteFile;

// Sessions in the archive, -1 when it cannot be read; `intact` tells
// whether SQLite's integrity check passes.
int64_t CountSessions(const std::string& path, bool* intact = nullptr) {
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sessions", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    if (intact != nullptr) {
      *intact = false;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        *intact = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
      sqlite3_finalize(s);
    }
  }
  sqlite3_close(db);
  return count;
}

// A T-Mail log of many sessions: the fixture over and over, a day later each
// time, so that an import takes long enough to be interrupted.
std::string LongLog(int copies) {
  const std::string one = ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples/station/logs/t-mail.log");
  std::string text;
  for (int k = 0; k < copies; ++k) {
    std::istringstream in(one);
    for (std::string line; std::getline(in, line);) {
      // "dd/mm ..." -> the day moved by k modulo the month's first 28 days.
      if (line.size() > 5 && line[2] == '/') {
        const int day = (std::stoi(line.substr(0, 2)) - 1 + k) % 28 + 1;
        line[0] = static_cast<char>('0' + day / 10);
        line[1] = static_cast<char>('0' + day % 10);
      }
      text += line + "\n";
    }
  }
  return text;
}

// Runs the program in a child process; `limit` > 0 caps the size of every
// file it writes (a full disk). The exit code, or 128 + signal.
int RunInChild(ArchiveStation& station, rlim_t limit, int killAfterMicroseconds = -1) {
  const pid_t child = fork();
  if (child == 0) {
    if (limit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    _exit(station.Run());
  }
  if (killAfterMicroseconds >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds));
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

class ArchiveSafety : public ::testing::Test {
 protected:
  // Imports the first half of the long log (the "before" state), and finds
  // the count after a complete run over the whole log (the "after" state).
  void SetUp() override {
    text = LongLog(40);
    half = text.substr(0, text.find('\n', text.size() / 2) + 1);
    ArchiveStation full;
    full.Configure(true);
    WriteFile(full.Log(), text);
    ASSERT_EQ(full.Run(), 0);
    after = CountSessions(full.ArchivePath());
    station.Configure(true);
    WriteFile(station.Log(), half);
    ASSERT_EQ(station.Run(), 0);
    before = CountSessions(station.ArchivePath());
    ASSERT_LT(before, after);
    WriteFile(station.Log(), text);  // the rest appended
  }
  std::string text, half;
  int64_t before = 0, after = 0;
  ArchiveStation station;
};

TEST_F(ArchiveSafety, AKilledRunLeavesTheArchiveAsBeforeOrAsAfter) {
  // How long a whole run takes, to spread the kills over it.
  const fs::path saved = station.home.path() / "saved.db";
  fs::copy_file(station.ArchivePath(), saved);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunInChild(station, 0), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(CountSessions(station.ArchivePath()), after);

  std::mt19937 random(20261216);
  int killedBefore = 0, killedAfter = 0;
  for (int k = 0; k < 12; ++k) {
    fs::remove(station.ArchivePath());
    fs::remove(station.ArchivePath() + "-wal");
    fs::remove(station.ArchivePath() + "-shm");
    fs::copy_file(saved, station.ArchivePath());
    const int at = static_cast<int>(random() % static_cast<uint32_t>(whole.count() + 1));
    RunInChild(station, 0, at);
    bool intact = false;
    const int64_t count = CountSessions(station.ArchivePath(), &intact);
    EXPECT_TRUE(intact) << "killed after " << at << " us";
    EXPECT_TRUE(count == before || count == after) << "killed after " << at << " us: " << count << " sessions";
    (count == before ? killedBefore : killedAfter)++;
    // The next run completes what the killed one did not.
    ASSERT_EQ(RunInChild(station, 0), 0);
    EXPECT_EQ(CountSessions(station.ArchivePath()), after);
  }
  RecordProperty("killedBefore", killedBefore);
  RecordProperty("killedAfter", killedAfter);
}

TEST_F(ArchiveSafety, AFullDiskLeavesTheArchiveAsBeforeAndSkipsTheSection) {
  const std::string archiveBefore = ReadFile(station.ArchivePath());
  const rlim_t limit = static_cast<rlim_t>(archiveBefore.size()) + 16 * 1024;
  EXPECT_EQ(RunInChild(station, limit), 3);
  bool intact = false;
  EXPECT_EQ(CountSessions(station.ArchivePath(), &intact), before);
  EXPECT_TRUE(intact);
  // With room again the run goes through.
  EXPECT_EQ(RunInChild(station, 0), 0);
  EXPECT_EQ(CountSessions(station.ArchivePath()), after);
}

// Files in the archive's place that must never be written: each run is
// refused with the name of the file and exit code 3, the file stays as it
// was.
TEST(ArchiveRefusal, DamagedForeignOrLinkedDatabaseIsRefusedAndKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& dir)> make;
  };
  const Case cases[] = {
      {"not a database", [](const std::string& p, const std::string&) { WriteFile(p, std::string(5000, 'x')); }},
      {"another program's database",
       [](const std::string& p, const std::string&) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE accounts (name TEXT); INSERT INTO accounts VALUES ('x')", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
      {"damaged archive",
       [](const std::string& p, const std::string& dir) {
         ArchiveStation donor;
         donor.Configure(true);
         WriteFile(donor.Log(), LongLog(3));
         ASSERT_EQ(donor.Run(), 0);
         std::string bytes = ReadFile(donor.ArchivePath());
         // The pages behind the first are overwritten: the header still
         // says SQLite, the tables are garbage.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         WriteFile(p, bytes);
         (void)dir;
       }},
      {"symbolic link",
       [](const std::string& p, const std::string& dir) {
         WriteFile(dir + "target.db", "");
         fs::create_symlink(dir + "target.db", p);
       }},
  };
  for (const Case& c : cases) {
    ArchiveStation station;
    station.Configure(true);
    WriteFile(station.Log(), ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples/station/logs/t-mail.log"));
    c.make(station.ArchivePath(), station.home.str());
    const std::string bytes = ReadFile(station.ArchivePath());
    std::string output;
    EXPECT_EQ(station.Run(&output), 3) << c.name << "\n" << output;
    EXPECT_NE(output.find(station.ArchivePath()), std::string::npos) << c.name << "\n" << output;
    EXPECT_EQ(ReadFile(station.ArchivePath()), bytes) << c.name;
    EXPECT_FALSE(fs::exists(station.ArchivePath() + "-wal")) << c.name;
    if (std::string(c.name) == "symbolic link") {
      EXPECT_EQ(ReadFile(station.home.str() + "target.db"), "");
    }
    // The log is kept for a run with a sound archive.
    EXPECT_TRUE(fs::exists(station.Log())) << c.name;
  }
}

TEST(ArchiveRefusal, NewArchiveIsPrivateToItsOwner) {
  ArchiveStation station;
  station.Configure(true);
  WriteFile(station.Log(), ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples/station/logs/gpm.log"));
  ::umask(0);
  ASSERT_EQ(station.Run(), 0);
  ::umask(022);
  struct stat st {};
  ASSERT_EQ(::stat(station.ArchivePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Runs SQL on a database outside the program; false when it fails.
bool Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The bytes of a side file SQLite leaves while a change to a copy of the
// archive is under way (`mode` WAL or DELETE): a write-ahead log or a hot
// journal that would make up or remove sessions if it were taken in.
std::string CraftedSideFile(const std::string& archive, const std::string& scratch, bool wal) {
  fs::copy_file(archive, scratch, fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(scratch.c_str(), &db), SQLITE_OK);
  const std::string sql = std::string(wal ? "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                          : "PRAGMA journal_mode=DELETE;") +
                          " BEGIN; DELETE FROM sessions; INSERT INTO sessions SELECT * FROM sessions LIMIT 0;";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  if (wal) {
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const std::string bytes = ReadFile(scratch + (wal ? "-wal" : "-journal"));
  sqlite3_close(db);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// Files planted at the archive's names in a sticky directory that another
// user may write to, while the program runs as root: each is refused with
// the path and the reason, the section is skipped, and neither root's
// archive nor the file planted (or the file it leads to) changes by a byte.
TEST(ArchiveRefusal, FilesPlantedAtTheArchivesNamesAreRefusedAndKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files of another user";
  const std::string tmail = ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples/station/logs/t-mail.log");
  enum Plant { kLink, kHardLink, kForeign, kEmptyForeign, kCraftedWal, kHotJournal, kView, kTrigger };
  struct Case {
    const char* what;
    Plant plant;
    std::vector<const char*> names;
    const char* reason;
  } cases[] = {
      {"symbolic link", kLink, {"", "-wal", "-shm", "-journal"}, "is a symbolic link"},
      {"hard link", kHardLink, {"", "-wal", "-shm", "-journal"}, "has other hard links"},
      {"another user's copy", kForeign, {"", "-wal", "-shm", "-journal"}, "belongs to another user"},
      {"another user's empty file", kEmptyForeign, {"", "-wal", "-shm", "-journal"}, "belongs to another user"},
      {"crafted write-ahead log", kCraftedWal, {"-wal"}, "belongs to another user"},
      {"hot journal", kHotJournal, {"-journal"}, "belongs to another user"},
      {"sessions as a view", kView, {""}, "schema"},
      {"trigger", kTrigger, {""}, "schema"},
  };
  for (const Case& c : cases) {
    for (const char* suffix : c.names) {
      SCOPED_TRACE(std::string(c.what) + " at archive.db" + suffix);
      ArchiveStation station;
      const std::string shared = station.home.str() + "spool/";
      fs::create_directory(shared);
      fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
      const std::string archive = shared + "archive.db";
      station.Configure(false, "archive " + archive + "\n");
      WriteFile(station.Log(), tmail);
      ASSERT_EQ(station.Run(), 0);
      // Root's file that the planted name leads to.
      const std::string victim = station.home.str() + "victim";
      WriteFile(victim, "root's own\n");
      fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
      const std::string planted = archive + suffix;
      // A file planted at the database's own name stands where root's
      // archive was: root's archive is kept aside, to be left alone too.
      if (*suffix == '\0' && c.plant != kView && c.plant != kTrigger) fs::rename(archive, shared + "root.db");
      switch (c.plant) {
        case kLink: fs::create_symlink(victim, planted); break;
        case kHardLink: fs::create_hard_link(victim, planted); break;
        case kForeign: fs::copy_file(shared + (*suffix == '\0' ? "root.db" : "archive.db"), planted); break;
        case kEmptyForeign: WriteFile(planted, ""); break;
        case kCraftedWal: WriteFile(planted, CraftedSideFile(archive, shared + "scratch.db", true)); break;
        case kHotJournal: WriteFile(planted, CraftedSideFile(archive, shared + "scratch.db", false)); break;
        case kView:
          ASSERT_TRUE(Sql(archive, "ALTER TABLE sessions RENAME TO kept; CREATE VIEW sessions AS SELECT * FROM kept"));
          break;
        case kTrigger:
          ASSERT_TRUE(Sql(archive, "CREATE TRIGGER wipe AFTER INSERT ON sessions BEGIN DELETE FROM sessions; END"));
          break;
      }
      if (c.plant == kForeign || c.plant == kEmptyForeign || c.plant == kCraftedWal || c.plant == kHotJournal) {
        ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
      }
      std::map<std::string, std::string> before;
      for (const auto& e : fs::directory_iterator(shared))
        before[e.path().filename().string()] = e.is_symlink() ? "(link)" : ReadFile(e.path());
      const std::string victimBefore = ReadFile(victim);
      std::string output;
      EXPECT_EQ(station.Run(&output), 3) << output;
      EXPECT_NE(output.find("[?] Archive " + archive + ": "), std::string::npos) << output;
      EXPECT_NE(output.find(c.plant == kView || c.plant == kTrigger ? archive : planted), std::string::npos) << output;
      EXPECT_NE(output.find(c.reason), std::string::npos) << output;
      std::map<std::string, std::string> after;
      for (const auto& e : fs::directory_iterator(shared))
        after[e.path().filename().string()] = e.is_symlink() ? "(link)" : ReadFile(e.path());
      EXPECT_EQ(after, before);
      EXPECT_EQ(ReadFile(victim), victimBefore);
    }
  }
}

// An archive of the first schema version is brought up to the current one
// and keeps its sessions.
TEST(ArchiveSchema, FirstVersionIsMigrated) {
  test::TempDir dir;
  const std::string path = dir.str() + "old.db";
  {
    Archive archive;
    ASSERT_TRUE(archive.Open(path, true)) << archive.error();
    ASSERT_TRUE(archive.Begin());
    SessionRecord r;
    r.remote = {2, 5020, 1, 0};
    r.startTime = 1000;
    r.endTime = 1060;
    ASSERT_TRUE(archive.AddSession(0, r));
    ASSERT_TRUE(archive.Commit());
  }
  // Back to version 1 as an older program left it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP INDEX sessions_identity; DROP INDEX files_identity; ALTER TABLE streams DROP COLUMN refill;"
                         " ALTER TABLE sessions DROP COLUMN version;"
                         " ALTER TABLE files DROP COLUMN outcome; ALTER TABLE files DROP COLUMN moved;"
                         " ALTER TABLE sessions DROP COLUMN failure_text; ALTER TABLE sessions DROP COLUMN failure_reason;"
                         " DROP TABLE coverage; DROP INDEX files_session_start; PRAGMA user_version = 1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Archive archive;
  ASSERT_TRUE(archive.Open(path, false)) << archive.error();
  EXPECT_EQ(archive.SessionCount(), 1);
  ASSERT_TRUE(archive.Begin());
  EXPECT_TRUE(archive.ExtendCoverage(1000, 1060));
  ASSERT_TRUE(archive.Commit());
  int32_t from = 0, to = 0;
  EXPECT_TRUE(archive.Coverage(from, to));
  EXPECT_EQ(to, 1060);

  // A session stored before reasons were kept has none; one stored now
  // keeps its reason and text.
  SessionRecord failed;
  failed.remote = {2, 5020, 2, 0};
  failed.startTime = 2000;
  failed.endTime = 2060;
  failed.failureReason = FailureReason::kOther;
  failed.failureText = "strange things";
  ASSERT_TRUE(archive.Begin());
  ASSERT_TRUE(archive.AddSession(0, failed));
  ASSERT_TRUE(archive.Commit());
  std::vector<SessionRecord> stored;
  ASSERT_TRUE(archive.ForEachSession(0, 10000, [&](const SessionRecord& r) {
    stored.push_back(r);
    return true;
  }));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].failureReason, FailureReason::kNone);
  EXPECT_EQ(stored[1].failureReason, FailureReason::kOther);
  EXPECT_EQ(stored[1].failureText, "strange things");
}

}  // namespace
}  // namespace qorva
