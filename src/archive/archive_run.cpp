#include "archive/archive_run.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/run_state.h"
#include "logs/logs_state.h"
#include "platform/platform.h"
#include "archive/archive.h"
#include "core/download_list.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/log_family.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// Hash of the first line of a file as it lies on disk (up to its first line
// end, at most 255 bytes; compressed bytes for a gzip member).
uint64_t FileFirstLineHash(const std::string& path) {
  FileHandle file;
  if (OpenInput(path, file) != 0) return 0;
  char buffer[256];
  std::size_t got = 0;
  if (file.ReadAt(0, buffer, sizeof buffer - 1, got) != 0) return 0;
  std::size_t length = 0;
  while (length < got && buffer[length] != '\r' && buffer[length] != '\n') ++length;
  return FirstLineHash(std::string(buffer, length));
}

// One file of the section's log with what the archive knows of it.
struct MemberPlace {
  ArchivedLog log;   // id 0 when the archive does not know this file
};

// Takes the scan's findings into the archive: every session and file,
// unfiltered, each under the file it was read from. Passing a line at which
// no session is open moves the place the next run reads from.
class ArchiveSink final : public SessionSink {
 public:
  // With `readAgain` (the log was cut or replaced) a session is stored only
  // when the archive does not hold it: not there already, and begun after
  // `before`'s time unless it completes one the old log ended in. One it
  // holds gets the texts it lacked, a file what it moved and its outcome.
  ArchiveSink(ScanRun& ctx, Archive& archive, const std::string& stream, std::vector<MemberPlace>& members,
              bool readAgain, const ArchivedStream& before)
      : archive_(archive), stream_(stream), members_(members), readAgain_(readAgain), before_(before),
        downloads_(ctx) {}

  void Session(const SessionRecord& record) override {
    if (failed_) return;
    if (!Held(record) && !archive_.AddSession(LogId(), record)) {
      failed_ = true;
      return;
    }
    latestEnd_ = std::max(latestEnd_, record.endTime);
    // When the pipe says so, every line of the log read so far belongs to
    // a session handed over, except a line that ended this session and is
    // taken again as the first of the next one. A run that starts there
    // finds every later session whole.
    if (line_ == nullptr || line_->logEnded || line_->memberEnded || !settled_) return;
    place.logId = LogId();
    place.resume = lineStartsNext_ ? line_->lineStart : line_->lineEnd;
    place.sessionMark = archive_.lastSession();
    place.fileMark = archive_.lastFile();
    place.resumeTime = latestEnd_;
  }

  void File(const FtnAddress& remote, const FileRecord& file, int32_t sessionStart, int32_t sessionEnd) override {
    if (failed_) return;
    ArchivedFile row{remote, file, sessionStart, sessionEnd};
    if (row.file.name.size() > kFileNameLength) row.file.name.resize(kFileNameLength);
    bool held = false;
    if (readAgain_ && !archive_.FillFile(row, held)) {
      failed_ = true;
      return;
    }
    held = held || (readAgain_ && sessionStart < before_.resumeTime);
    if (!held && !archive_.AddFile(LogId(), row)) failed_ = true;
  }

  bool Listed(const FtnAddress& address) const override { return downloads_.Listed(address); }
  bool CountsDownloads() const override { return downloads_.CountsDownloads(); }
  void Download(const std::string& nameAsRead, const std::string& name, int32_t t) override {
    downloads_.Download(nameAsRead, name, t);
  }

  void Follow(const LinePlace& line) override { line_ = &line; }

  void LineStartsNext(bool startsNext, bool settled) override {
    lineStartsNext_ = startsNext;
    settled_ = settled;
  }

  bool failed() const { return failed_; }
  ArchivedStream place;

 private:
  // True when a log read again gives a session the archive holds.
  bool Held(const SessionRecord& record) {
    if (!readAgain_) return false;
    bool found = false;
    if (!archive_.FillSession(record, found)) failed_ = true;
    if (found) return true;
    bool dropped = false;
    if (!archive_.DropPartial(stream_, before_, record, dropped)) failed_ = true;
    return !dropped && record.startTime < before_.resumeTime;
  }

  int64_t LogId() const {
    const std::size_t member = std::min(line_ == nullptr ? 0 : line_->member, members_.size() - 1);
    return members_[member].log.id;
  }

  Archive& archive_;
  const std::string& stream_;
  std::vector<MemberPlace>& members_;
  bool readAgain_;
  ArchivedStream before_;
  int32_t latestEnd_ = before_.resumeTime;
  bool failed_ = false;
  bool lineStartsNext_ = false;
  bool settled_ = true;
  const LinePlace* line_ = nullptr;  // the place of the line in hand, kept by the pipe
  RunSessionSink downloads_;
};

void Warn(ScanRun& ctx, const std::string& text) {
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

// The files of the section's log, oldest first: the rotated family (all of
// it: the archive keeps every period) or the one log.
std::vector<LogMember> SectionLogFiles(ScanRun& ctx) {
  const SectionSettings& s = ctx.config.settings;
  std::vector<LogMember> files;
  if (s.logOptions.rotated) {
    int skipped = 0;
    files = FindLogFamily(ctx.run.logPath, INT32_MIN, INT32_MAX, ctx.platform.Now(), skipped);  // every day
    std::vector<std::string> refused;
    KeepOwnedMembers(files, ctx.run.followLinks, refused);
    for (const std::string& text : refused) Warn(ctx, "Rotated log " + text + ", not read");
  } else {
    LogMember live;
    live.path = ResolveCaseInsensitive(ctx.run.logPath);
    if (GetFileStatus(live.path, live.status) == 0) files.push_back(live);
  }
  return files;
}

// The archive cannot be used: the section is skipped, the archive stays as
// it was.
bool Refuse(ScanRun& ctx, Archive& archive, const std::string& text) {
  archive.Rollback();
  Warn(ctx, text + "; the section is skipped");
  ctx.run.sectionSkipped = true;
  return false;
}

// Reads what is new of the section's log into the archive.
bool ReadIntoArchive(ScanRun& ctx, Archive& archive, ScanOutcome& outcome) {
  const std::string stream = ctx.run.logPath;
  std::vector<LogMember> files = SectionLogFiles(ctx);
  std::vector<MemberPlace> members(files.size());
  const ArchivedStream before = archive.FindStream(stream);
  std::size_t first = 0;
  bool found = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileStatus& status = files[i].status;
    ArchivedLog known = archive.FindLog(status.device, status.inode);
    const uint64_t hash = FileFirstLineHash(files[i].path);
    // The same file as before only when it still begins with the same line
    // and was not cut below what was read of it.
    if (known.id != 0 && (known.firstLineHash != hash || status.size < known.readTo)) known = ArchivedLog{};
    if (known.id == 0) {
      known.device = status.device;
      known.inode = status.inode;
      known.firstLineHash = hash;
    }
    known.stream = stream;
    known.path = files[i].path;
    members[i].log = known;
    if (before.logId != 0 && known.id == before.logId) {
      first = i;
      found = true;
    }
  }
  // A log read before whose place is gone was cut, replaced or written
  // anew: it is read again from its start, and what the archive holds
  // already is not stored twice.
  const bool readAgain = before.logId != 0 && !found;
  // An archive made by an older version is completed from its log: the
  // file that holds the place and those after it are read once more from
  // their starts, and what was stored of them is stored anew, whole and in
  // the order they hold it. Older rotated files keep what was stored (one
  // that was compressed since is a file the archive does not know).
  const bool refill = before.refill && found;
  // Read on from the place: what was stored after it is read again. A log
  // read again from its start keeps what was stored (the sessions the old
  // log ended with may be in it no more).
  if (found && !refill && !archive.DropAfter(stream, before)) return false;
  if (found) {
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(first));
    members.erase(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(first));
    files.front().startOffset = refill ? 0 : before.resume;
  }
  if (readAgain) {
    Warn(ctx, "The log was cut or replaced since the archive read it; it is read again from its start: " + stream);
  }
  for (MemberPlace& member : members) {
    if (refill && member.log.id != 0 && !archive.DropLogRecords(member.log.id)) return false;
    if (!archive.SaveLog(member.log)) return false;
  }

  int64_t sessionMark = 0, fileMark = 0;
  archive.Marks(sessionMark, fileMark);
  if (files.empty()) return true;
  ctx.logs.family = files;
  ArchiveSink sink(ctx, archive, stream, members, readAgain, before);
  sink.place = ArchivedStream{members.front().log.id, files.front().startOffset, sessionMark, fileMark,
                              before.resumeTime};
  outcome = ScanLog(ctx, &sink);
  if (sink.failed()) return false;
  if (outcome.change == LogChange::kShrank) {
    // What was read cannot be trusted; the archive keeps what it had, and
    // the next run reads the log again.
    archive.Rollback();
    return archive.Begin();
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i].log.size = files[i].status.size;
    members[i].log.readTo = i + 1 == members.size() && outcome.readTo >= 0 ? outcome.readTo : files[i].status.size;
    if (!archive.SaveLog(members[i].log)) return false;
  }
  if (outcome.covered && !archive.ExtendCoverage(outcome.coveredFrom, outcome.coveredTo)) return false;
  return archive.SaveStream(stream, sink.place);
}

// Hands the archived sessions and files of the period to the store through
// the same filters as a scan.
bool FillStore(ScanRun& ctx, Archive& archive) {
  const SectionSettings& s = ctx.config.settings;
  int64_t from = 0, to = 0;
  ArchiveSearchSpan(s.periodStart, s.periodEnd, from, to);
  RunSessionSink sink(ctx);
  // When each link was last seen, from all the archive holds: the logs
  // that told it may be gone.
  LinkSightings& sightings = ctx.logs.sightings;
  sightings.clear();
  ctx.logs.utf8Texts.clear();
  // Gathering the links runs over every archived session: only when read.
  const bool ok =
      (!ReadsLinkSightings(s) ||
       archive.ForEachLink([&](const FtnAddress& address, int32_t lastSession, int32_t lastSuccess) {
         sightings[address] = LinkSighting{lastSession, lastSuccess};
       })) &&
      archive.ForEachSession(from, to, [&](const SessionRecord& r) {
        sink.Session(r);
        return true;
      }) &&
      archive.ForEachFile(from, to, [&](const ArchivedFile& f) {
        sink.File(f.remote, f.file, f.sessionStart, f.sessionEnd);
        return true;
      });
  if (!ok) return false;
  ScanCounters& scan = ctx.logs.scan;
  int32_t first = 0, last = 0;
  scan.covered = false;
  if (archive.Coverage(first, last)) {
    scan.Cover(first);
    scan.Cover(last);
  }
  ctx.logs.store.FlushSessions();
  return true;
}

}  // namespace

bool ScanWithArchive(ScanRun& ctx, bool logRead, ScanOutcome& outcome) {
  outcome = ScanOutcome{};
  const std::string path = ExpandPath(ctx.config.settings.archive);
  ctx.logs.scan.processedCount = 0;
  Archive archive;
  if (!archive.Open(path, true)) return Refuse(ctx, archive, archive.error());
  if (!archive.Begin()) return Refuse(ctx, archive, archive.error());
  if (logRead && !ReadIntoArchive(ctx, archive, outcome)) return Refuse(ctx, archive, archive.error());
  // The served files this scan noted are committed before the archive is:
  // the archive's commit moves on the place the next run reads from, so a
  // run stopped between the two would otherwise lose every count of the
  // scan. Stopped the other way round, the next run reads the lines again
  // and the download mark passes over what was counted.
  if (ctx.run.downloadListOpen) CommitDownloads(ctx, ctx.run.currentSection);
  if (!archive.Commit()) return Refuse(ctx, archive, archive.error());
  if (!FillStore(ctx, archive)) return Refuse(ctx, archive, archive.error());
  SelfLogWrite(ctx, 3, "Archive " + path + ": " + IntToText(ctx.logs.store.sessionCount) + " sessions of the period");
  return true;
}

}  // namespace qorva
