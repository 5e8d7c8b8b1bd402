#pragma once
// The session archive: an SQLite database that keeps every session and file
// record the scans found, beyond the life of the logs, and the logs it read
// with how far. Reports of any period can be made from it after the logs
// were cut or deleted.
//
// Safety: the database is created 0600 without following a link; an
// existing one must be a regular file that is not a link. A run changes it
// in one transaction (WAL journal), so a run that is killed, runs out of
// disk or fails leaves it exactly as it was. A file that is not an SQLite
// database, is damaged, or is another program's database is refused with
// its name and never replaced. Every value goes in through a bound
// parameter; no SQL is built from log text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/address.h"
#include "logs/records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qorva {

// The schema version this program writes (PRAGMA user_version); older
// archives are brought up to it, step by step, when opened for writing.
inline constexpr int kArchiveSchemaVersion = 4;
// PRAGMA application_id of a QORVA archive ("QRVA").
inline constexpr int32_t kArchiveApplicationId = 0x51525641;

// A log file as the archive knows it: its identity and how far it was read.
struct ArchivedLog {
  int64_t id = 0;          // 0: not known
  std::string stream;      // the section's log (the name of its family)
  std::string path;        // the file's name when it was read
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t firstLineHash = 0;
  int64_t size = 0;        // size when it was last read
  int64_t readTo = 0;      // bytes read (the size it had when the scan began)
};

// Where the next run goes on reading a section's log: the start of a line
// of one of its files at which no session was open, and the last session
// and file rows stored when the scan passed that line.
struct ArchivedStream {
  int64_t logId = 0;       // 0: the log was never read
  int64_t resume = 0;
  int64_t sessionMark = 0;
  int64_t fileMark = 0;
  // The latest end of the sessions stored by then: every session that
  // began before it is archived whole.
  int32_t resumeTime = 0;
  // The log is to be read once more from its start, to complete what an
  // older version stored of it.
  bool refill = false;
};

// A file record with the session it belongs to, as the archive keeps it:
// the remote's address and the session's start and end as they were when
// the file was logged (the period test of the file uses them).
struct ArchivedFile {
  FtnAddress remote{};
  FileRecord file;
  int32_t sessionStart = 0;
  int32_t sessionEnd = 0;
};

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens `path`, creating it (0600, exclusively) when `create` is set and
  // nothing stands there. False with `error()` naming the file when it
  // cannot be opened, is no QORVA archive, is damaged or is newer than this
  // program.
  bool Open(const std::string& path, bool create);
  bool IsOpen() const { return db_ != nullptr; }
  void Close();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // The run's one transaction.
  bool Begin();
  bool Commit();
  void Rollback();

  // The log with this device and inode, or one with id 0.
  ArchivedLog FindLog(uint64_t device, uint64_t inode);
  // Inserts or updates `log` (its id is filled in for a new one).
  bool SaveLog(ArchivedLog& log);
  ArchivedStream FindStream(const std::string& stream);
  bool SaveStream(const std::string& stream, const ArchivedStream& place);
  // Removes the records of the stream's files stored after `place`: they
  // are read again.
  bool DropAfter(const std::string& stream, const ArchivedStream& place);
  // Drops the session of the stream stored after `place` with the
  // record's address and start: one the log ended in the middle of, now
  // read whole. `dropped` tells whether there was one.
  bool DropPartial(const std::string& stream, const ArchivedStream& place, const SessionRecord& record,
                   bool& dropped);
  // The numbers of the last session and file rows stored.
  void Marks(int64_t& sessionMark, int64_t& fileMark);
  int64_t lastSession() const { return lastSession_; }
  int64_t lastFile() const { return lastFile_; }

  bool AddSession(int64_t logId, const SessionRecord& record);
  bool AddFile(int64_t logId, const ArchivedFile& file);
  // A session of a log read again: the archived one with the same address,
  // end and bytes gets the sysop, mailer and version it lacked; its figures
  // stay (a log cut in the middle of a session gives less of it). `found`
  // tells whether there was one.
  bool FillSession(const SessionRecord& record, bool& found);
  // The same for a file: the archived one of the node with the same name,
  // end and size gets what it moved and its outcome.
  bool FillFile(const ArchivedFile& file, bool& found);
  // Removes the sessions and files stored from one log file: it is read
  // again whole.
  bool DropLogRecords(int64_t logId);

  // The span of time the logs read so far cover (their earliest and latest
  // session lines); false when none is known.
  bool Coverage(int32_t& from, int32_t& to);
  bool ExtendCoverage(int32_t from, int32_t to);

  // Each remote with a session in the archive, whatever its time: the end
  // of its latest session and of its latest successful one (0 never).
  bool ForEachLink(const std::function<void(const FtnAddress&, int32_t, int32_t)>& visit);
  // Every session / file whose session starts in [from, to], in the order
  // they were found. `visit` returns false to stop.
  bool ForEachSession(int64_t from, int64_t to, const std::function<bool(const SessionRecord&)>& visit);
  bool ForEachFile(int64_t from, int64_t to, const std::function<bool(const ArchivedFile&)>& visit);

  int64_t SessionCount();

 private:
  bool Fail(const std::string& what);
  bool Exec(const char* sql);
  bool Prepare(sqlite3_stmt*& statement, const char* sql);
  bool Migrate();
  // Checks the database's name and the files beside it before SQLite
  // opens them; creates a missing database when `create_` is set.
  bool CheckFiles();
  // Closes a database refused while it was opened.
  void Abandon();
  // Runs an UPDATE; `changed` tells whether it changed a row.
  bool Update(sqlite3_stmt* statement, const char* failure, bool& changed);
  // Calls `visit` with each row `sql` selects for its two bounds.
  template <typename Row>
  bool Walk(const std::string& sql, int64_t from, int64_t to, void (*read)(sqlite3_stmt*, Row&),
            const std::function<bool(const Row&)>& visit);

  sqlite3* db_ = nullptr;
  std::string path_;
  bool create_ = false;
  std::vector<std::string> made_;  // side files this open created
  std::string error_;
  struct Statements;
  std::unique_ptr<Statements> statements_;
  int64_t lastSession_ = 0;
  int64_t lastFile_ = 0;
};

// The session start times to look up for a period (its absolute interval):
// its days with one more on each side (the period test itself is made on
// each session).
void ArchiveSearchSpan(int32_t periodStart, int32_t periodEnd, int64_t& from, int64_t& to);

// Hash of a log's first line (up to its first line end, at most 255 bytes):
// with the device and inode it tells a log that was cut or written anew.
uint64_t FirstLineHash(const std::string& firstLine);

}  // namespace qorva
