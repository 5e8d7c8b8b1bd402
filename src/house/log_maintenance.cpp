#include "house/log_maintenance.h"

#include "core/calendar.h"
#include "core/console.h"
#include "core/diagnostics.h"
#include "core/text.h"
#include "house/house_run.h"
#include "house/log_cut.h"
#include "house/named_file.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr int kEntryCuttingExtraLogs = 151;

// Day of the year, 1 to 366.
int DayOfYear(const LocalDateTime& today) {
  int day = today.day;
  for (int month = 1; month < today.month && month <= 12; ++month) day += DaysInMonth(today.year, month);
  return day;
}

}  // namespace

bool RenameLog(HouseRun& ctx, const std::string& path, int section, bool byDate) {
  const LocalDateTime today = ctx.platform.Now();
  PathParts parts = SplitPath(path);
  std::string target;
  if (byDate) {
    target = parts.directory + IntToText(today.day, 2) + "-" + IntToText(today.month, 2) + "-" +
             IntToText(today.year % 100, 2) + ".L" + HexText(static_cast<uint32_t>(section), 2);
  } else {
    ctx.diagnostics.ShowLine(IntToText(today.day) + " " + IntToText(today.month) + " " + IntToText(today.year));
    target = parts.directory + parts.name + "." + IntToText(DayOfYear(today), 3);
  }
  const std::string names = parts.name + parts.extension + " -> " + SplitPath(target).name +
                            SplitPath(target).extension;
  // A log renamed earlier the same day keeps its name: replacing it would
  // lose it.
  if (RenameNoReplace(path, target) != 0) {
    ctx.diagnostics.Note(2, "Can't rename " + names);
    return false;
  }
  ctx.diagnostics.Note(3, "renamed " + names);
  return true;
}

bool MoveLogToBackup(HouseRun& ctx, const std::string& logDir, const std::string& logName,
                     const std::string& backupDir) {
  if (backupDir.empty()) return false;
  const std::string source = logDir + logName;
  const std::string target = WithTrailingSlash(SlashPath(backupDir)) + logName;
  // On the same file system the log is moved in one step, so a line the
  // mailer writes meanwhile lands in the moved file; elsewhere it is copied
  // and removed once the copy is complete.
  int err = RenameFile(source, target);
  if (err == kDosNotSameDevice) err = CopyFile(source, target, true);
  if (err != 0) {
    ctx.diagnostics.Note(2, "Can't move " + logName + " -> " + target);
    return false;
  }
  ctx.diagnostics.Note(3, "moved " + logName + " -> " + target);
  return true;
}

void MaintainSectionLog(HouseRun& ctx) {
  ctx.diagnostics.Poll();
  const SectionSettings& s = ctx.config.settings;
  const LogOptions& options = s.logOptions;
  // The log as it stands on disk, whatever the case of its name.
  const std::string path = ResolveCaseInsensitive(ctx.run.logPath);
  const PathParts parts = SplitPath(path);
  const std::string name = parts.name + parts.extension;
  // A log that shrank or was replaced while it was read is not the log the
  // reports speak of: deleting, cutting or moving it could lose lines that
  // were never read. It stays as it is until a run reads it whole.
  if (ctx.scan.change != LogChange::kNone &&
      (options.kill || options.backup || options.cut || options.rename != 0)) {
    ctx.diagnostics.Note(2, "Changed while read, left as it is: " + name);
    return;
  }
  // Each step acts on the log only while its name is the file itself (no
  // link planted in the log directory, no other hard link, the run's own
  // user's file).
  std::string target;
  if ((options.kill || options.backup || options.rename != 0) && !MayActOnNamedFile(ctx, path, target)) return;
  if (options.kill) {
    if (const int err = RemoveFile(target); err == 0) {
      ctx.diagnostics.Note(2, "Deleted: " + name);
    } else {
      ctx.diagnostics.Note(2, "Can't delete " + name + ": #" + IntToText(err));
    }
    return;
  }
  if (options.backup) {
    const PathParts real = SplitPath(target);
    MoveLogToBackup(ctx, real.directory, real.name + real.extension, s.backupdir);
  }
  if (options.cut) CutLog(ctx, path, options.firstNumber, options.secondNumber, s.tHist);
  if (options.rename != 0 && MayActOnNamedFile(ctx, path, target))
    RenameLog(ctx, target, ctx.run.currentSection, options.rename == 2);
}

void RunCutlogEntries(HouseRun& ctx) {
  const auto& entries = ctx.config.cutlogList;
  const std::string text = ctx.catalogue.Text(kEntryCuttingExtraLogs) + " " + IntToText(static_cast<int64_t>(entries.size()));
  ctx.diagnostics.ShowLine(std::string("[") + kCheckMark + "] " + text);
  ctx.diagnostics.Note(2, text);
  for (const CutlogEntry& entry : entries) {
    ctx.diagnostics.Poll();
    const std::string path = ResolveCaseInsensitive(ExpandPath(entry.fileName));
    CutLog(ctx, path, entry.firstNumber, entry.secondNumber, std::string());
  }
}

}  // namespace qorva
