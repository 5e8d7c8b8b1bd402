// The archive is a complete record whatever the reports: a log read with
// only the list of sessions configured gives later reports of every kind
// and an export equal to those made straight from the log; an archive an
// older version left without sysops, mailers and files is completed from
// its log without storing a session twice; and a run with nothing new
// reads nothing, whatever manager lines the log ends with.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_test_support.h"
#include "core/cp866.h"

namespace qorva {
namespace {

using test::ArchiveStation;
using test::ExpectSameReports;
using test::StationLog;
using test::WriteFile;

const char* const kStationLogs[] = {"binkd.log", "t-mail.log", "gpm.log"};

// The station's configuration with the archive and only the given reports.
void ConfigureReports(ArchiveStation& station, const std::string& reports) {
  WriteFile(station.home.path() / "QORVA.ctl", "statistics " + reports + "\nlog " + station.Log().string() +
                                                   "\noutput " + station.home.str() + "out\narchive " +
                                                   station.ArchivePath() + "\n");
}

std::string Export(const std::string& path, ExportWhat what) {
  Archive archive;
  EXPECT_TRUE(archive.Open(path, false)) << archive.error();
  std::ostringstream out;
  const ExportPeriod period;  // every session
  EXPECT_TRUE(ExportArchive(archive, ExportFormat::kJson, what, period, out));
  return out.str();
}

int64_t Sessions(const std::string& path) {
  Archive archive;
  EXPECT_TRUE(archive.Open(path, false)) << archive.error();
  return archive.SessionCount();
}

TEST(ArchiveComplete, ALogReadForTheListAloneGivesEveryLaterReport) {
  for (const char* name : kStationLogs) {
    SCOPED_TRACE(name);
    const std::string text = StationLog(name);
    const auto expected = test::ReportsOf(text);
    ArchiveStation station;
    WriteFile(station.Log(), text);
    ConfigureReports(station, "total");
    ASSERT_EQ(station.Run(), 0);
    station.ClearReports();
    station.Configure(true);
    std::string output;
    ASSERT_EQ(station.Run(&output), 0) << output;
    ExpectSameReports(station.Reports(), expected, output);

    // The export holds every file, and each session's time on line.
    const nlohmann::json files = nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kFiles));
    EXPECT_FALSE(files.empty());
    for (const auto& f : files) {
      EXPECT_LE(f["bytes"].get<int64_t>(), std::max<int64_t>(f["size"].get<int64_t>(), 0)) << f.dump();
      if (f["outcome"] == "done") {
        EXPECT_EQ(f["complete"], 1) << f.dump();
      }
    }
    const nlohmann::json sessions = nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kSessions));
    for (const auto& s : sessions) {
      if (s["binkp"] == 1 && s["speed"] == 2) {
        EXPECT_EQ(s["online"].get<int64_t>(),
                  std::max<int64_t>(s["end_time"].get<int64_t>() - s["start_time"].get<int64_t>(), 1))
            << s.dump();
      }
    }
  }
}

TEST(ArchiveComplete, AnArchiveOfAnOlderVersionIsCompletedWithoutDoubling) {
  const std::string text = StationLog("binkd.log");
  const auto expected = test::ReportsOf(text);
  ArchiveStation station;
  WriteFile(station.Log(), text);
  ConfigureReports(station, "total");
  ASSERT_EQ(station.Run(), 0);
  const int64_t sessions = Sessions(station.ArchivePath());
  ASSERT_GT(sessions, 0);

  // As the version before left it: schema 3, no sysop, mailer or file
  // without their reports (here half of the files are left, as a filelist
  // switched on for a while leaves them), one second on line for a binkd
  // session, and starts taken from a connection of another process.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(station.ArchivePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE sessions SET sysop = '', mailer = '', online = 1, start_time = start_time - 7;"
                         " UPDATE files SET outcome = 3, moved = 0; DELETE FROM files WHERE id % 2 = 0;"
                         " DROP INDEX sessions_identity; DROP INDEX files_identity; ALTER TABLE streams DROP COLUMN refill;"
                         " ALTER TABLE sessions DROP COLUMN version;"
                         " ALTER TABLE files DROP COLUMN outcome; ALTER TABLE files DROP COLUMN moved;"
                         " PRAGMA user_version = 3",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  station.ClearReports();
  station.Configure(true);
  std::string output;
  ASSERT_EQ(station.Run(&output), 0) << output;
  EXPECT_EQ(Sessions(station.ArchivePath()), sessions);
  ExpectSameReports(station.Reports(), expected, output);
  int versions = 0;
  for (const auto& s : nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kSessions))) {
    versions += s["version"] != "" ? 1 : 0;
    if (s["speed"] == 2) {
      EXPECT_EQ(s["online"].get<int64_t>(),
                std::max<int64_t>(s["end_time"].get<int64_t>() - s["start_time"].get<int64_t>(), 1))
          << s.dump();
    }
  }
  EXPECT_GT(versions, 0);
  // Once completed, the log is read on from where it ended.
  station.ClearReports();
  ASSERT_EQ(station.Run(&output), 0) << output;
  EXPECT_NE(output.find("Processed: 0,"), std::string::npos) << output;
  EXPECT_EQ(Sessions(station.ArchivePath()), sessions);
}

// A log replaced by a copy of itself (a restore) is read again: the
// sessions the archive holds are not stored twice and get the sysop and
// mailer they lacked, the files what they moved.
TEST(ArchiveComplete, ALogReadAgainFillsInWhatItsSessionsLacked) {
  const std::string text = StationLog("binkd.log");
  const auto expected = test::ReportsOf(text);
  ArchiveStation station;
  WriteFile(station.Log(), text);
  station.Configure(true);
  ASSERT_EQ(station.Run(), 0);
  const int64_t sessions = Sessions(station.ArchivePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(station.ArchivePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE sessions SET sysop = '', mailer = '', version = ''; UPDATE files SET moved = 0",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::filesystem::path copy = station.home.path() / "copy";
  std::filesystem::copy_file(station.Log(), copy);
  std::filesystem::remove(station.Log());
  std::filesystem::rename(copy, station.Log());
  station.ClearReports();
  std::string output;
  ASSERT_EQ(station.Run(&output), 0) << output;
  EXPECT_EQ(Sessions(station.ArchivePath()), sessions);
  ExpectSameReports(station.Reports(), expected, output);
  int64_t moved = 0;
  for (const auto& f : nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kFiles)))
    moved += f["bytes"].get<int64_t>();
  EXPECT_GT(moved, 0);
}

// binkd's client manager (binkd -p) and server manager write lines that no
// session takes: the end of the exit code line, a connection that was never
// handed to a session. A second run reads none of the log again.
TEST(ArchiveComplete, ARunWithNothingNewReadsNothing) {
  ArchiveStation station;
  WriteFile(station.Log(),
            "+ 16 Dec 10:00:00 [27750] BEGIN, binkd/1.1a-115/Linux -p /etc/binkd.conf\n"
            "+ 16 Dec 10:00:00 [27750] clientmgr started\n"
            "+ 16 Dec 10:00:00 [27753] call to 2:5020/1@fidonet\n"
            "  16 Dec 10:00:00 [27753] trying 10.0.0.1 [10.0.0.1]...\n"
            "+ 16 Dec 10:00:00 [27753] outgoing session with 10.0.0.1:24554\n"
            "+ 16 Dec 10:00:02 [27753] done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
            "  16 Dec 10:00:02 [27753] session closed, quitting...\n"
            "  16 Dec 10:00:02 [27750] rc(27753)=0\n"
            "- 16 Dec 12:00:00 [883] incoming from 10.9.9.9 (4001)\n"
            "+ 16 Dec 13:00:00 [27773] call to 2:5020/3@fidonet\n"
            "+ 16 Dec 13:00:00 [27773] outgoing session with 10.0.0.3:24554\n"
            "+ 16 Dec 13:00:02 [27773] done (to 2:5020/3@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
            "  16 Dec 13:00:02 [27773] session closed, quitting...\n"
            "  16 Dec 13:00:02 [27770] rc(27773)=0\n"
            "  16 Dec 13:00:02 [27770] the queue is empty, quitting...\n");
  station.now = LocalDateTime{2026, 12, 16, 3, 20, 0, 0, 0};
  ConfigureReports(station, "total");
  std::string output;
  ASSERT_EQ(station.Run(&output), 0) << output;
  EXPECT_NE(output.find("Processed: 2,"), std::string::npos) << output;
  ASSERT_EQ(station.Run(&output), 0) << output;
  EXPECT_NE(output.find("Processed: 0,"), std::string::npos) << output;
  EXPECT_EQ(Sessions(station.ArchivePath()), 2);
}

}  // namespace
}  // namespace qorva

namespace qorva {
namespace {

// A remote that sends its texts in UTF-8: the reports show them in code
// page 866, the archive and the export keep them in UTF-8, and a name too
// long for its field is cut between characters.
TEST(ArchiveComplete, TextsARemoteSendsInUtf8AreKeptAndConverted) {
  const std::string longName = "Александр_Константинович_Длинный";  // 32 characters
  ArchiveStation station;
  WriteFile(station.Log(),
            "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
            "- 16 Dec 10:00:00 [300] ZYZ Ольга_Петрова\n"
            "- 16 Dec 10:00:00 [300] VER binkd/1.1a-115/Linux binkp/1.1 (узел Ольги)\n"
            "+ 16 Dec 10:00:00 [300] addr: 2:5020/1@fidonet\n"
            "+ 16 Dec 10:00:05 [300] done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
            "+ 16 Dec 11:00:00 [301] incoming session with 10.0.0.2\n"
            "- 16 Dec 11:00:00 [301] ZYZ " + longName + "\n"
            "- 16 Dec 11:00:00 [301] VER binkd/1.0.4/Linux binkp/1.1\n"
            "+ 16 Dec 11:00:00 [301] addr: 2:5020/2@fidonet\n"
            "+ 16 Dec 11:00:05 [301] done (from 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
            "+ 16 Dec 12:00:00 [302] incoming session with 10.0.0.3\n"
            "- 16 Dec 12:00:00 [302] ZYZ Jürgen_Müller\n"
            "- 16 Dec 12:00:00 [302] VER binkd/1.0.4/Linux binkp/1.1\n"
            "+ 16 Dec 12:00:00 [302] addr: 2:5020/3@fidonet\n"
            "+ 16 Dec 12:00:05 [302] done (from 2:5020/3@fidonet, OK, S/R: 0/0 (0/0 bytes))\n");
  station.now = LocalDateTime{2026, 12, 16, 3, 20, 0, 0, 0};
  WriteFile(station.home.path() / "StS.Tpl", "%body\n@SysOp|@Mailer\n%end\n");
  ConfigureReports(station, "total,sysop,html");
  WriteFile(station.home.path() / "QORVA.ctl", ReadFile(station.home.path() / "QORVA.ctl") + "period 16/12\n");
  std::string output;
  ASSERT_EQ(station.Run(&output), 0) << output;

  const nlohmann::json sessions = nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kSessions));
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0]["sysop"], "Ольга Петрова");
  EXPECT_EQ(sessions[2]["sysop"], "Jürgen Müller");
  EXPECT_EQ(sessions[0]["mailer"], "binkd/1.1a-115/Linux binkp/1.1 (узел Ольги)");
  EXPECT_EQ(sessions[0]["version"], "binkd/1.1a-115/Linux binkp/1.1 (узел Ольги)");
  EXPECT_EQ(sessions[1]["sysop"], "Александр Константинович");  // 24 characters
  const nlohmann::json nodes = nlohmann::json::parse(Export(station.ArchivePath(), ExportWhat::kNodes));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]["sysop"], "Ольга Петрова");

  // The sysop report in code page 866 ("?" for what it lacks), the page in
  // UTF-8.
  std::string report, page;
  for (const auto& [name, text] : station.Reports()) {
    if (name.ends_with(".sts")) report = text;
    if (name.ends_with(".html")) page = text;
  }
  EXPECT_NE(report.find(Utf8ToCp866("Ольга Петрова|binkd/1.1a-115/Linux binkp/1.1 (узел Ольги)")),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("J?rgen M?ller|"), std::string::npos) << report;
  EXPECT_NE(page.find(">Jürgen Müller<"), std::string::npos) << page;
  EXPECT_NE(page.find(">Ольга Петрова<"), std::string::npos) << page;
}

}  // namespace
}  // namespace qorva
