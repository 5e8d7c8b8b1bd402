#include "archive/archive.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// The schema, one step per version: an archive of version n gets the steps
// n + 1 up to kArchiveSchemaVersion, each in the run's transaction.
// Texts (sysop, mailer, file names, paths) are code page 866 bytes stored
// as they are.
constexpr const char* kMigrations[kArchiveSchemaVersion] = {
    // 1: sessions, files and the logs read.
    "CREATE TABLE logs ("
    " id INTEGER PRIMARY KEY, stream TEXT NOT NULL, path TEXT NOT NULL, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, first_line_hash INTEGER NOT NULL, size INTEGER NOT NULL, read_to INTEGER NOT NULL);"
    "CREATE INDEX logs_identity ON logs(device, inode);"
    "CREATE TABLE streams ("
    " stream TEXT PRIMARY KEY, log_id INTEGER NOT NULL, resume INTEGER NOT NULL,"
    " session_mark INTEGER NOT NULL, file_mark INTEGER NOT NULL, resume_time INTEGER NOT NULL);"
    "CREATE TABLE sessions ("
    " id INTEGER PRIMARY KEY, log_id INTEGER NOT NULL,"
    " zone INTEGER NOT NULL, net INTEGER NOT NULL, node INTEGER NOT NULL, point INTEGER NOT NULL,"
    " received INTEGER NOT NULL, sent INTEGER NOT NULL, online INTEGER NOT NULL,"
    " start_time INTEGER NOT NULL, end_time INTEGER NOT NULL, speed INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, min_cps INTEGER NOT NULL, max_cps INTEGER NOT NULL,"
    " sysop TEXT NOT NULL, mailer TEXT NOT NULL);"
    "CREATE INDEX sessions_start ON sessions(start_time);"
    "CREATE TABLE files ("
    " id INTEGER PRIMARY KEY, log_id INTEGER NOT NULL,"
    " zone INTEGER NOT NULL, net INTEGER NOT NULL, node INTEGER NOT NULL, point INTEGER NOT NULL,"
    " session_start INTEGER NOT NULL, session_end INTEGER NOT NULL,"
    " name TEXT NOT NULL, start_time INTEGER NOT NULL, end_time INTEGER NOT NULL,"
    " size INTEGER NOT NULL, bytes INTEGER NOT NULL, inbound INTEGER NOT NULL);",
    // 2: the span of time the logs cover (the line-use share of a report),
    // and the files found by their session's time.
    "CREATE TABLE coverage (id INTEGER PRIMARY KEY CHECK (id = 1),"
    " first_time INTEGER NOT NULL, last_time INTEGER NOT NULL);"
    "CREATE INDEX files_session_start ON files(session_start);",
    // 3: why a session failed. Sessions stored before keep reason 0, "not
    // told".
    ("ALTER TABLE sessions ADD COLUMN failure_reason INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE sessions ADD COLUMN failure_text TEXT NOT NULL DEFAULT '';"),
    // 4: the archive keeps everything, whatever the reports: the bytes a
    // file actually moved and what became of it (older rows: a completed
    // file moved its bytes, any other was broken off), and each log is read
    // once more from its start to fill in what older runs left out (sysop,
    // mailer, files, the time on line) without storing a session twice.
    ("ALTER TABLE files ADD COLUMN moved INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE files ADD COLUMN outcome INTEGER NOT NULL DEFAULT 0;"
     "UPDATE files SET moved = CASE WHEN bytes > 0 THEN bytes ELSE 0 END,"
     " outcome = CASE WHEN bytes >= 0 THEN 0 ELSE 3 END;"
     "ALTER TABLE streams ADD COLUMN refill INTEGER NOT NULL DEFAULT 0;"
     "UPDATE streams SET refill = 1;"
     "ALTER TABLE sessions ADD COLUMN version TEXT NOT NULL DEFAULT '';"
     "CREATE INDEX sessions_identity ON sessions(zone, net, node, point, end_time);"
     "CREATE INDEX files_identity ON files(zone, net, node, point, end_time);"),
};

// The record <-> row mapping, in one place: the columns in the order the
// statements below bind and read them. A session read again is known by its
// address, end and bytes (see FillSession).
constexpr const char* kSessionColumns =
    "zone, net, node, point, received, sent, online, start_time, end_time, speed, flags, min_cps, max_cps, sysop,"
    " mailer, failure_reason, failure_text, version";
constexpr int kSessionColumnCount = 18;
// A file read again is known by its node, name, end and size (see
// FillFile).
constexpr const char* kFileColumns =
    "zone, net, node, point, session_start, session_end, name, start_time, end_time, size, bytes, inbound, moved,"
    " outcome";
constexpr int kFileColumnCount = 14;

// SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call. The
// length is passed along, so SQLite does not look for a terminator.
void BindText(sqlite3_stmt* s, int column, const std::string& text) {
  sqlite3_bind_text(s, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A text from a log (a remote's sysop and mailer names, a file name, a
// failure text) as it is stored and looked up: its control characters
// replaced, so that they never reach an export, a terminal or a report
// made from the archive.
void BindLogText(sqlite3_stmt* s, int column, const std::string& text) {
  BindText(s, column, ReplaceAsciiControls(text));
}

// The text is fetched before its length because fetching may convert the value, and the length has
// to be that of the converted text. NULL becomes an empty string.
std::string ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  const int length = sqlite3_column_bytes(s, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// The four parts of an address from column `first` on.
void BindAddress(sqlite3_stmt* s, int first, const FtnAddress& a) {
  sqlite3_bind_int64(s, first, a.zone);
  sqlite3_bind_int64(s, first + 1, a.net);
  sqlite3_bind_int64(s, first + 2, a.node);
  sqlite3_bind_int64(s, first + 3, a.point);
}

int32_t Int32(sqlite3_stmt* s, int column) { return static_cast<int32_t>(sqlite3_column_int64(s, column)); }

// Binds the session's fields from column `first` on.
void BindSession(sqlite3_stmt* s, int first, const SessionRecord& r) {
  int c = first;
  sqlite3_bind_int64(s, c++, r.remote.zone);
  sqlite3_bind_int64(s, c++, r.remote.net);
  sqlite3_bind_int64(s, c++, r.remote.node);
  sqlite3_bind_int64(s, c++, r.remote.point);
  sqlite3_bind_int64(s, c++, r.received);
  sqlite3_bind_int64(s, c++, r.sent);
  sqlite3_bind_int64(s, c++, r.online);
  sqlite3_bind_int64(s, c++, r.startTime);
  sqlite3_bind_int64(s, c++, r.endTime);
  sqlite3_bind_int64(s, c++, r.speed);
  sqlite3_bind_int64(s, c++, r.flags);
  sqlite3_bind_int64(s, c++, r.minCps);
  sqlite3_bind_int64(s, c++, r.maxCps);
  // A text the remote sent in UTF-8 is kept so.
  BindLogText(s, c++, r.sysopUtf8.empty() ? r.sysop : r.sysopUtf8);
  BindLogText(s, c++, r.mailerUtf8.empty() ? r.mailer : r.mailerUtf8);
}

// Binds all the columns a session is stored with: its identity, then its
// failure reason and text.
void BindStoredSession(sqlite3_stmt* s, int first, const SessionRecord& r) {
  BindSession(s, first, r);
  const int c = first + kSessionColumnCount - 3;
  sqlite3_bind_int64(s, c, static_cast<int64_t>(r.failureReason));
  BindLogText(s, c + 1, r.failureText);
  BindLogText(s, c + 2, r.version);
}

void ReadSession(sqlite3_stmt* s, SessionRecord& r) {
  int c = 0;
  r.remote.zone = Int32(s, c++);
  r.remote.net = Int32(s, c++);
  r.remote.node = Int32(s, c++);
  r.remote.point = Int32(s, c++);
  r.received = sqlite3_column_int64(s, c++);
  r.sent = sqlite3_column_int64(s, c++);
  r.online = Int32(s, c++);
  r.startTime = Int32(s, c++);
  r.endTime = Int32(s, c++);
  r.speed = Int32(s, c++);
  r.flags = static_cast<uint16_t>(sqlite3_column_int64(s, c++));
  r.minCps = Int32(s, c++);
  r.maxCps = Int32(s, c++);
  // A stored sysop or mailer: UTF-8 as the remote sent it, or code page 866.
  SetSessionSysop(r, ColumnText(s, c++));
  const std::string mailer = ColumnText(s, c++);
  const int64_t reason = sqlite3_column_int64(s, c++);
  r.failureReason = reason > 0 && reason <= kFailureReasonCount ? static_cast<FailureReason>(reason) : FailureReason::kNone;
  r.failureText = ColumnText(s, c++);
  if (r.failureText.size() > kFailureTextLength) r.failureText.resize(kFailureTextLength);
  SetSessionMailer(r, mailer, {});  // stored with `twitinfo` applied
  r.version = ColumnText(s, c++);
}

void BindFile(sqlite3_stmt* s, int first, const ArchivedFile& f) {
  int c = first;
  sqlite3_bind_int64(s, c++, f.remote.zone);
  sqlite3_bind_int64(s, c++, f.remote.net);
  sqlite3_bind_int64(s, c++, f.remote.node);
  sqlite3_bind_int64(s, c++, f.remote.point);
  sqlite3_bind_int64(s, c++, f.sessionStart);
  sqlite3_bind_int64(s, c++, f.sessionEnd);
  BindLogText(s, c++, f.file.name);
  sqlite3_bind_int64(s, c++, f.file.startTime);
  sqlite3_bind_int64(s, c++, f.file.endTime);
  sqlite3_bind_int64(s, c++, f.file.size);
  sqlite3_bind_int64(s, c++, f.file.bytes);
  sqlite3_bind_int64(s, c++, f.file.inbound);
}

// Binds all the columns a file is stored with: its identity, then what it
// moved and its outcome.
void BindStoredFile(sqlite3_stmt* s, int first, const ArchivedFile& f) {
  BindFile(s, first, f);
  const int c = first + kFileColumnCount - 2;
  sqlite3_bind_int64(s, c, f.file.moved);
  sqlite3_bind_int64(s, c + 1, static_cast<int64_t>(f.file.outcome));
}

void ReadFile(sqlite3_stmt* s, ArchivedFile& f) {
  int c = 0;
  f.remote.zone = Int32(s, c++);
  f.remote.net = Int32(s, c++);
  f.remote.node = Int32(s, c++);
  f.remote.point = Int32(s, c++);
  f.sessionStart = Int32(s, c++);
  f.sessionEnd = Int32(s, c++);
  f.file.name = ColumnText(s, c++);
  f.file.startTime = Int32(s, c++);
  f.file.endTime = Int32(s, c++);
  f.file.size = sqlite3_column_int64(s, c++);
  f.file.bytes = sqlite3_column_int64(s, c++);
  f.file.inbound = static_cast<uint8_t>(sqlite3_column_int64(s, c++));
  f.file.moved = sqlite3_column_int64(s, c++);
  const int64_t outcome = sqlite3_column_int64(s, c++);
  f.file.outcome = outcome >= 0 && outcome < kFileEndCount ? static_cast<FileEnd>(outcome) : FileEnd::kInterrupted;
}

// "?, ?, ..." for `count` parameters.
std::string Parameters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets a statement when it goes out of scope, so it can run again.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() {
    // A statement left after its first row, as in RowExists, stays active until it is reset, and
    // binding to it again would fail. Clearing the bindings keeps one record's values out of the
    // next use.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace

struct Archive::Statements {
  Statement addSession, addFile, fillSession, fillFile, findLog, insertLog, updateLog;
};

void ArchiveSearchSpan(int32_t periodStart, int32_t periodEnd, int64_t& from, int64_t& to) {
  constexpr int64_t kDay = 86400;
  // From the start of the first day: a period's clock window may begin
  // later in the day than it ends.
  from = int64_t{periodStart} - static_cast<uint32_t>(periodStart) % kDay - kDay;
  to = int64_t{periodEnd} - static_cast<uint32_t>(periodEnd) % kDay + 2 * kDay;
}

uint64_t FirstLineHash(const std::string& firstLine) {
  // FNV-1a: stable across builds and runs (std::hash is not).
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : firstLine) {
    // The byte has to be unsigned. A signed char of 0x80 or above would be sign-extended and
    // change the upper bits too, so the hash would depend on the platform.
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

Archive::Archive() = default;
Archive::~Archive() { Close(); }

// The statements are finalized before their connection is closed. Open also calls this while a
// Statement of its own is still alive; sqlite3_close_v2 allows that and frees the connection once
// the last statement is gone. A second call finds null and does nothing.
void Archive::Close() {
  statements_.reset();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Returns false so that callers can write "return Fail(...)". It has to be called right after the
// failing call, because the next call on the connection may replace SQLite's message.
bool Archive::Fail(const std::string& what) {
  std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  error_ = "Archive " + path_ + ": " + what + ": " + reason;
  return false;
}

// sqlite3_exec runs several statements separated by semicolons and stops at the first that fails,
// which the migrations rely on. The message is allocated by SQLite and is freed here after it has
// been copied.
bool Archive::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  error_ = "Archive " + path_ + ": " + reason;
  return false;
}

// On success the caller owns the statement and has to put it into a Statement, which finalizes it.
bool Archive::Prepare(sqlite3_stmt*& statement, const char* sql) {
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK) return true;
  return Fail("cannot prepare a statement");
}

namespace {

// Runs `sql`, its one parameter (if any) bound to `name`, calling `row`
// with each row's columns as texts (NULL as "(null)"); false when it
// cannot run.
bool EachRow(sqlite3* db, const std::string& sql, const std::string& name,
             const std::function<void(const std::vector<std::string>&)>& row) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return false;
  Statement s(raw);
  if (sqlite3_bind_parameter_count(s.get()) > 0) BindText(s.get(), 1, name);
  std::vector<std::string> columns;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    columns.clear();
    for (int c = 0; c < sqlite3_column_count(s.get()); ++c) {
      const unsigned char* text = sqlite3_column_text(s.get(), c);
      columns.emplace_back(text == nullptr ? "(null)" : reinterpret_cast<const char*>(text));
    }
    row(columns);
  }
  return rc == SQLITE_DONE;
}

// The shape of a database's schema as one text: every entry of
// sqlite_master (kind, name, table) with the columns of each table and
// index and the indexes of each table, as SQLite itself tells them.
// Statistics tables (a sysop's ANALYZE) are left out. False when the
// schema cannot be read (a damaged file).
bool SchemaShape(sqlite3* db, std::string& shape) {
  shape.clear();
  std::vector<std::vector<std::string>> entries;
  if (!EachRow(db,
               "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\'"
               " ORDER BY type, name",
               {}, [&](const std::vector<std::string>& row) { entries.push_back(row); }))
    return false;
  auto add = [&shape](const std::vector<std::string>& row) {
    for (const std::string& column : row) shape += column + "|";
    shape += "\n";
  };
  for (const auto& entry : entries) {
    add(entry);
    bool ok = true;
    if (entry[0] == "table") {
      ok = EachRow(db, "SELECT * FROM pragma_table_xinfo(?)", entry[1], add) &&
           EachRow(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?) ORDER BY name", entry[1],
                   add);
    } else if (entry[0] == "index") {
      ok = EachRow(db, "SELECT * FROM pragma_index_xinfo(?)", entry[1], add);
    }
    if (!ok) return false;
  }
  return true;
}

// The schema shape of an archive of `version`: the schema's first steps
// applied to an empty database in memory.
bool ExpectedShape(int version, std::string& shape) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  for (int step = 0; ok && step < version; ++step)
    ok = sqlite3_exec(db, kMigrations[step], nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && SchemaShape(db, shape);
  sqlite3_close(db);
  return ok;
}

// Switches off what a crafted database could use against the program: a
// schema that runs functions with side effects, writes to the schema
// itself, views, triggers and extensions. The archive has none of these.
void Defend(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// The files SQLite keeps beside a database.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

}  // namespace

bool Archive::CheckFiles() {
  // The database and every file beside it that SQLite would read as part
  // of it (a write-ahead log, the shared memory index, a hot journal) must
  // be this user's own: a regular file reached without a link, with no
  // other name. Another user's file there could be taken as the archive's
  // contents, or be written through.
  auto check = [this](const std::string& name, bool& missing) {
    FileHandle file;
    std::string target;
    RewriteRefusal refusal = RewriteRefusal::kNone;
    missing = false;
    const int err = OpenForRewrite(name, false, false, file, target, refusal);
    if (err == 0) return true;
    if (refusal == RewriteRefusal::kMissing) {
      missing = true;
      return true;
    }
    error_ = "Archive " + path_ + ": " + name + " " +
             (refusal == RewriteRefusal::kOther ? "cannot be opened: " + ErrorReason(err) : RewriteRefusalText(refusal));
    return false;
  };
  bool missing = false;
  if (!check(path_, missing)) return false;
  const bool create = missing;
  if (create && !create_) {
    error_ = "Archive " + path_ + ": cannot be opened: " + ErrorReason(kDosFileNotFound);
    return false;
  }
  std::vector<std::string> make;
  for (const char* side : kSideFiles) {
    const std::string name = path_ + side;
    if (!check(name, missing)) return false;
    if (missing && side != std::string_view("-journal")) make.push_back(name);
  }
  // A new database is created exclusively, without following a link and
  // readable by the owner only; SQLite then opens the empty file as a new
  // database. The write-ahead log and its index are made here when they are
  // missing, so that SQLite finds files of this user's own rather than
  // creating them under a name someone may have taken meanwhile.
  if (create) make.insert(make.begin(), path_);
  for (const std::string& name : make) {
    FileHandle made;
    if (int err = CreateExclusive(name, 0600, made); err != 0) {
      error_ = "Archive " + path_ + ": " + name + " cannot be created: " + ErrorReason(err);
      return false;
    }
    if (name != path_) made_.push_back(name);
  }
  return true;
}

void Archive::Abandon() {
  Close();
  // The side files made for a database that was then refused go again, so
  // that a refused archive is left exactly as it was found.
  for (const std::string& name : made_) RemoveFile(name);
  made_.clear();
}

bool Archive::Open(const std::string& path, bool create) {
  Close();
  path_ = path;
  create_ = create;
  error_.clear();
  made_.clear();
  if (!CheckFiles()) {
    Abandon();
    return false;
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Fail("cannot be opened");
    Abandon();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  Defend(db_);
  // A run waits a little for a reader (an export, a sysop's sqlite3) rather
  // than failing at once; runs themselves are serialised by the run lock.
  sqlite3_busy_timeout(db_, 10000);

  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "PRAGMA application_id")) {
    Abandon();
    return false;
  }
  Statement id(raw);
  if (sqlite3_step(id.get()) != SQLITE_ROW) {
    Fail("is no SQLite database or is damaged");
    Abandon();
    return false;
  }
  const int64_t application = sqlite3_column_int64(id.get(), 0);
  id.reset();
  if (!Prepare(raw, "PRAGMA user_version")) {
    Abandon();
    return false;
  }
  Statement v(raw);
  int64_t version = sqlite3_step(v.get()) == SQLITE_ROW ? sqlite3_column_int64(v.get(), 0) : -1;
  v.reset();
  const bool empty = application == 0 && version == 0;
  if ((!empty && application != kArchiveApplicationId) || version < 0) {
    error_ = "Archive " + path + ": another program's database, not a QORVA archive";
    Abandon();
    return false;
  }
  if (version > kArchiveSchemaVersion) {
    error_ = "Archive " + path + ": made by a newer QORVA (schema " + std::to_string(version) + ")";
    Abandon();
    return false;
  }
  // The schema must be exactly the one of its version (an empty database:
  // none at all), before anything is written: a view in place of a table,
  // a trigger or another program's tables are refused, the file unchanged.
  std::string shape, expected;
  if (!SchemaShape(db_, shape)) {
    Fail("is no SQLite database or is damaged");
    Abandon();
    return false;
  }
  if (!ExpectedShape(static_cast<int>(version), expected)) {
    error_ = "Archive " + path + ": cannot check the schema";
    Abandon();
    return false;
  }
  if (shape != expected) {
    error_ = "Archive " + path + ": " +
             (empty ? std::string("another program's database, not a QORVA archive")
                    : "its schema is not the one of version " + std::to_string(version) + " (changed by hand?)");
    Abandon();
    return false;
  }
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL")) {
    Abandon();
    return false;
  }
  if (!Migrate()) {
    Abandon();
    return false;
  }
  statements_ = std::make_unique<Statements>();
  auto prepare = [&](Statement& s, const std::string& sql) {
    sqlite3_stmt* r = nullptr;
    if (!Prepare(r, sql.c_str())) return false;
    s.reset(r);
    return true;
  };
  const bool ok =
      prepare(statements_->addSession, std::string("INSERT INTO sessions (log_id, ") + kSessionColumns +
                                           ") VALUES (?, " + Parameters(kSessionColumnCount) + ")") &&
      prepare(statements_->addFile, std::string("INSERT INTO files (log_id, ") + kFileColumns + ") VALUES (?, " +
                                        Parameters(kFileColumnCount) + ")") &&
      prepare(statements_->fillSession,
              "UPDATE sessions SET sysop = CASE WHEN sysop = '' THEN ?1 ELSE sysop END,"
              " mailer = CASE WHEN mailer = '' THEN ?2 ELSE mailer END,"
              " version = CASE WHEN version = '' THEN ?3 ELSE version END"
              " WHERE id = (SELECT id FROM sessions WHERE zone = ?4 AND net = ?5 AND node = ?6 AND point = ?7"
              " AND end_time = ?8 AND received = ?9 AND sent = ?10 ORDER BY id LIMIT 1)") &&
      prepare(statements_->fillFile,
              "UPDATE files SET moved = ?9, outcome = ?10 WHERE id = (SELECT id FROM files WHERE zone = ?1"
              " AND net = ?2 AND node = ?3 AND point = ?4 AND name = ?5 AND end_time = ?6 AND size = ?7"
              " AND inbound = ?8 ORDER BY id LIMIT 1)") &&
      prepare(statements_->findLog,
              "SELECT id, stream, path, device, inode, first_line_hash, size, read_to FROM logs"
              " WHERE device = ? AND inode = ? ORDER BY id DESC LIMIT 1") &&
      prepare(statements_->insertLog,
              "INSERT INTO logs (stream, path, device, inode, first_line_hash, size, read_to)"
              " VALUES (?, ?, ?, ?, ?, ?, ?)") &&
      prepare(statements_->updateLog,
              "UPDATE logs SET stream = ?, path = ?, device = ?, inode = ?, first_line_hash = ?, size = ?,"
              " read_to = ? WHERE id = ?");
  if (!ok) {
    Close();
    return false;
  }
  return true;
}

bool Archive::Migrate() {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "PRAGMA user_version")) return false;
  Statement v(raw);
  int version = sqlite3_step(v.get()) == SQLITE_ROW ? sqlite3_column_int(v.get(), 0) : 0;
  v.reset();
  if (version == kArchiveSchemaVersion) return true;
  if (!Exec("BEGIN IMMEDIATE")) return false;
  for (int step = version; step < kArchiveSchemaVersion; ++step) {
    if (!Exec(kMigrations[step])) {
      Rollback();
      return false;
    }
  }
  const std::string pragmas = "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) + ";";
  if (!Exec(pragmas.c_str()) || !Exec("COMMIT")) {
    // The failure's own reason stays the message: SQLite may have rolled
    // back already, and a ROLLBACK then fails with a text of its own.
    Rollback();
    return false;
  }
  return true;
}

// IMMEDIATE takes the write lock at once, waiting up to the 10 seconds of the busy timeout. A
// plain BEGIN would ask for it only at the first write.
bool Archive::Begin() { return Exec("BEGIN IMMEDIATE"); }

bool Archive::Commit() {
  if (Exec("COMMIT")) return true;
  // A failed COMMIT can leave the transaction open, and the next Begin would then be refused.
  // Rollback calls sqlite3_exec directly, so the reason Exec has put into error_ is kept.
  Rollback();
  return false;
}

void Archive::Rollback() {
  // Autocommit is 0 only while a transaction is open. Without one, or after SQLite has rolled back
  // by itself, the call does nothing.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

ArchivedLog ReadLog(sqlite3_stmt* s) {
  ArchivedLog log;
  // Without a row the log comes back as it was default-constructed.
  if (sqlite3_step(s) != SQLITE_ROW) return log;
  log.id = sqlite3_column_int64(s, 0);
  log.stream = ColumnText(s, 1);
  log.path = ColumnText(s, 2);
  // SQLite integers are signed. A device, inode or hash with its top bit set is stored as a
  // negative number, and the cast back restores the same bits.
  log.device = static_cast<uint64_t>(sqlite3_column_int64(s, 3));
  log.inode = static_cast<uint64_t>(sqlite3_column_int64(s, 4));
  log.firstLineHash = static_cast<uint64_t>(sqlite3_column_int64(s, 5));
  log.size = sqlite3_column_int64(s, 6);
  log.readTo = sqlite3_column_int64(s, 7);
  return log;
}

}  // namespace

// Inode numbers can be used again by the system, so several rows may match; the statement takes
// the one stored last. ReadLog copies the texts out before the statement is reset.
ArchivedLog Archive::FindLog(uint64_t device, uint64_t inode) {
  sqlite3_stmt* s = statements_->findLog.get();
  ResetOnExit reset{s};
  sqlite3_bind_int64(s, 1, static_cast<int64_t>(device));
  sqlite3_bind_int64(s, 2, static_cast<int64_t>(inode));
  return ReadLog(s);
}

// An id of 0 means "not stored yet": the log is inserted and given its new id. Otherwise its row
// is updated. Both statements take the same first seven parameters, and only the update has an
// eighth, the id.
bool Archive::SaveLog(ArchivedLog& log) {
  sqlite3_stmt* s = log.id == 0 ? statements_->insertLog.get() : statements_->updateLog.get();
  ResetOnExit reset{s};
  BindText(s, 1, log.stream);
  BindText(s, 2, log.path);
  sqlite3_bind_int64(s, 3, static_cast<int64_t>(log.device));
  sqlite3_bind_int64(s, 4, static_cast<int64_t>(log.inode));
  sqlite3_bind_int64(s, 5, static_cast<int64_t>(log.firstLineHash));
  sqlite3_bind_int64(s, 6, log.size);
  sqlite3_bind_int64(s, 7, log.readTo);
  if (log.id != 0) sqlite3_bind_int64(s, 8, log.id);
  if (sqlite3_step(s) != SQLITE_DONE) return Fail("cannot record a log");
  if (log.id == 0) log.id = sqlite3_last_insert_rowid(db_);
  return true;
}

ArchivedStream Archive::FindStream(const std::string& stream) {
  ArchivedStream found;
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "SELECT log_id, resume, session_mark, file_mark, resume_time, refill FROM streams WHERE stream = ?"))
    return found;
  Statement s(raw);
  BindText(s.get(), 1, stream);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return found;
  found.logId = sqlite3_column_int64(s.get(), 0);
  found.resume = sqlite3_column_int64(s.get(), 1);
  found.sessionMark = sqlite3_column_int64(s.get(), 2);
  found.fileMark = sqlite3_column_int64(s.get(), 3);
  found.resumeTime = Int32(s.get(), 4);
  found.refill = sqlite3_column_int64(s.get(), 5) != 0;
  return found;
}

bool Archive::SaveStream(const std::string& stream, const ArchivedStream& place) {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw,
               "INSERT INTO streams (stream, log_id, resume, session_mark, file_mark, resume_time, refill)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0) ON CONFLICT(stream) DO UPDATE SET log_id = ?2, resume = ?3,"
               " session_mark = ?4, file_mark = ?5, resume_time = ?6, refill = 0"))
    return false;
  Statement s(raw);
  BindText(s.get(), 1, stream);
  sqlite3_bind_int64(s.get(), 2, place.logId);
  sqlite3_bind_int64(s.get(), 3, place.resume);
  sqlite3_bind_int64(s.get(), 4, place.sessionMark);
  sqlite3_bind_int64(s.get(), 5, place.fileMark);
  sqlite3_bind_int64(s.get(), 6, place.resumeTime);
  if (sqlite3_step(s.get()) != SQLITE_DONE) return Fail("cannot record where the log was read to");
  return true;
}

// With a session mark of 40, sessions 41 and up are deleted, but only those from logs of this
// stream; rows other streams stored in between stay. The two deletions take effect together only
// inside a transaction the caller has begun.
bool Archive::DropAfter(const std::string& stream, const ArchivedStream& place) {
  // Rows are numbered in the order they were stored: those above the marks
  // were found after the place to resume from, and are found again.
  const char* const drops[] = {
      "DELETE FROM sessions WHERE id > ?2 AND log_id IN (SELECT id FROM logs WHERE stream = ?1)",
      "DELETE FROM files WHERE id > ?2 AND log_id IN (SELECT id FROM logs WHERE stream = ?1)"};
  const int64_t marks[] = {place.sessionMark, place.fileMark};
  for (int i = 0; i < 2; ++i) {
    sqlite3_stmt* raw = nullptr;
    if (!Prepare(raw, drops[i])) return false;
    Statement s(raw);
    BindText(s.get(), 1, stream);
    sqlite3_bind_int64(s.get(), 2, marks[i]);
    if (sqlite3_step(s.get()) != SQLITE_DONE) return Fail("cannot drop the records read again");
  }
  return true;
}

// Matches on the address and the start time alone, so a stored session is found even when its end,
// byte counts or flags differ from the record, where HasSession would not find it. Rows up to the
// mark are not touched.
bool Archive::DropPartial(const std::string& stream, const ArchivedStream& place, const SessionRecord& record,
                          bool& dropped) {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw,
               "DELETE FROM sessions WHERE id > ?2 AND log_id IN (SELECT id FROM logs WHERE stream = ?1)"
               " AND zone = ?3 AND net = ?4 AND node = ?5 AND point = ?6 AND start_time = ?7"))
    return false;
  Statement s(raw);
  BindText(s.get(), 1, stream);
  sqlite3_bind_int64(s.get(), 2, place.sessionMark);
  sqlite3_bind_int64(s.get(), 3, record.remote.zone);
  sqlite3_bind_int64(s.get(), 4, record.remote.net);
  sqlite3_bind_int64(s.get(), 5, record.remote.node);
  sqlite3_bind_int64(s.get(), 6, record.remote.point);
  sqlite3_bind_int64(s.get(), 7, record.startTime);
  if (sqlite3_step(s.get()) != SQLITE_DONE) return Fail("cannot drop a session read again");
  // Counts the rows of the DELETE just run; `dropped` is left unset when the call fails.
  dropped = sqlite3_changes(db_) > 0;
  return true;
}

void Archive::Marks(int64_t& sessionMark, int64_t& fileMark) {
  sessionMark = fileMark = 0;
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "SELECT (SELECT coalesce(max(id), 0) FROM sessions), (SELECT coalesce(max(id), 0) FROM files)"))
    return;
  Statement s(raw);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return;
  sessionMark = sqlite3_column_int64(s.get(), 0);
  fileMark = sqlite3_column_int64(s.get(), 1);
  // Until a row is stored the last ones are these: a scan that stores
  // nothing (every session held already) keeps its marks.
  lastSession_ = sessionMark;
  lastFile_ = fileMark;
}

namespace {

// Stores one row: the log's id, then the record's columns.
template <typename Row, typename Bind>
int InsertRow(sqlite3_stmt* s, int64_t logId, const Row& row, Bind bind) {
  ResetOnExit reset{s};
  sqlite3_bind_int64(s, 1, logId);
  // The record starts at parameter 2 because parameter 1 is the log's id.
  bind(s, 2, row);
  return sqlite3_step(s);
}

}  // namespace

// Stores without looking for a duplicate. The table has no unique key over the identity columns,
// so HasSession has to be asked beforehand.
bool Archive::AddSession(int64_t logId, const SessionRecord& record) {
  if (InsertRow(statements_->addSession.get(), logId, record, BindStoredSession) != SQLITE_DONE)
    return Fail("cannot store a session");
  lastSession_ = sqlite3_last_insert_rowid(db_);
  return true;
}

bool Archive::AddFile(int64_t logId, const ArchivedFile& file) {
  if (InsertRow(statements_->addFile.get(), logId, file, BindStoredFile) != SQLITE_DONE) return Fail("cannot store a file");
  lastFile_ = sqlite3_last_insert_rowid(db_);
  return true;
}

bool Archive::FillSession(const SessionRecord& r, bool& found) {
  sqlite3_stmt* s = statements_->fillSession.get();
  ResetOnExit reset{s};
  BindLogText(s, 1, r.sysopUtf8.empty() ? r.sysop : r.sysopUtf8);
  BindLogText(s, 2, r.mailerUtf8.empty() ? r.mailer : r.mailerUtf8);
  BindLogText(s, 3, r.version);
  BindAddress(s, 4, r.remote);
  sqlite3_bind_int64(s, 8, r.endTime);
  sqlite3_bind_int64(s, 9, r.received);
  sqlite3_bind_int64(s, 10, r.sent);
  return Update(s, "cannot complete a session", found);
}

bool Archive::Update(sqlite3_stmt* s, const char* failure, bool& changed) {
  if (sqlite3_step(s) != SQLITE_DONE) return Fail(failure);
  changed = sqlite3_changes(db_) > 0;
  return true;
}

bool Archive::FillFile(const ArchivedFile& file, bool& found) {
  sqlite3_stmt* s = statements_->fillFile.get();
  ResetOnExit reset{s};
  const FileRecord& f = file.file;
  BindAddress(s, 1, file.remote);
  BindLogText(s, 5, f.name);
  const int64_t values[] = {f.endTime, f.size, f.inbound, f.moved, static_cast<int64_t>(f.outcome)};
  for (int i = 0; i < 5; ++i) sqlite3_bind_int64(s, 6 + i, values[i]);
  return Update(s, "cannot complete a file", found);
}

bool Archive::DropLogRecords(int64_t logId) {
  for (const char* sql : {"DELETE FROM sessions WHERE log_id = ?", "DELETE FROM files WHERE log_id = ?"}) {
    sqlite3_stmt* raw = nullptr;
    if (!Prepare(raw, sql)) return false;
    Statement s(raw);
    sqlite3_bind_int64(s.get(), 1, logId);
    if (sqlite3_step(s.get()) != SQLITE_DONE) return Fail("cannot drop the records read again");
  }
  return true;
}

// False means that no span is stored or that it could not be read; `from` and `to` are then left
// as they were.
bool Archive::Coverage(int32_t& from, int32_t& to) {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "SELECT first_time, last_time FROM coverage WHERE id = 1")) return false;
  Statement s(raw);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return false;
  from = Int32(s.get(), 0);
  to = Int32(s.get(), 1);
  return true;
}

// There is a single row, and it only grows: 100 to 200 extended by 150 to 300 gives 100 to 300.
// Gaps are not kept, so a further 400 to 500 gives 100 to 500.
bool Archive::ExtendCoverage(int32_t from, int32_t to) {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw,
               "INSERT INTO coverage (id, first_time, last_time) VALUES (1, ?1, ?2) ON CONFLICT(id) DO UPDATE SET"
               " first_time = min(first_time, ?1), last_time = max(last_time, ?2)"))
    return false;
  Statement s(raw);
  sqlite3_bind_int64(s.get(), 1, from);
  sqlite3_bind_int64(s.get(), 2, to);
  if (sqlite3_step(s.get()) != SQLITE_DONE) return Fail("cannot record the time covered");
  return true;
}

// Visits each address once with the end of its latest session and the end of its latest successful
// one, which is 0 when none of its sessions has the kSuccess flag. Sessions with zone 0 or below
// are left out.
bool Archive::ForEachLink(const std::function<void(const FtnAddress&, int32_t, int32_t)>& visit) {
  sqlite3_stmt* raw = nullptr;
  const char* sql =
      "SELECT zone, net, node, point, max(end_time), max(CASE WHEN flags & ? THEN end_time ELSE 0 END)"
      " FROM sessions WHERE zone > 0 GROUP BY zone, net, node, point";
  if (!Prepare(raw, sql)) return false;
  Statement s(raw);
  sqlite3_bind_int64(s.get(), 1, kSuccess);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    FtnAddress address{};
    address.zone = Int32(s.get(), 0);
    address.net = Int32(s.get(), 1);
    address.node = Int32(s.get(), 2);
    address.point = Int32(s.get(), 3);
    visit(address, Int32(s.get(), 4), Int32(s.get(), 5));
  }
  // An error may come after some links have been visited, so on false the visitor's result is
  // incomplete.
  return rc == SQLITE_DONE || Fail("cannot read the links");
}

// Binds the span, whose two ends are included, and hands over row by row. One Row object is used
// for them all, so a visitor must copy what it wants to keep.
template <typename Row>
bool Archive::Walk(const std::string& sql, int64_t from, int64_t to, void (*read)(sqlite3_stmt*, Row&),
                   const std::function<bool(const Row&)>& visit) {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, sql.c_str())) return false;
  Statement s(raw);
  sqlite3_bind_int64(s.get(), 1, from);
  sqlite3_bind_int64(s.get(), 2, to);
  Row row;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    read(s.get(), row);
    // A visitor that has seen enough returns false; that is no error, so the walk still reports
    // success.
    if (!visit(row)) return true;
  }
  return rc == SQLITE_DONE || Fail("cannot read the records");
}

// The rows come in the order they were stored, which need not be the order of their start times.
bool Archive::ForEachSession(int64_t from, int64_t to, const std::function<bool(const SessionRecord&)>& visit) {
  return Walk<SessionRecord>(std::string("SELECT ") + kSessionColumns +
                                 " FROM sessions WHERE start_time BETWEEN ? AND ? ORDER BY id",
                             from, to, ReadSession, visit);
}

// A file is chosen by the start of its session, not by its own times, so it falls into the same
// span as that session.
bool Archive::ForEachFile(int64_t from, int64_t to, const std::function<bool(const ArchivedFile&)>& visit) {
  return Walk<ArchivedFile>(std::string("SELECT ") + kFileColumns +
                                " FROM files WHERE session_start BETWEEN ? AND ? ORDER BY id",
                            from, to, ReadFile, visit);
}

// Returns -1 when the count cannot be read, to tell that from an archive with no sessions.
int64_t Archive::SessionCount() {
  sqlite3_stmt* raw = nullptr;
  if (!Prepare(raw, "SELECT count(*) FROM sessions")) return -1;
  Statement s(raw);
  return sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
}

}  // namespace qorva
