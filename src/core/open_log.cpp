#include "core/open_log.h"

#include <cerrno>

#include <algorithm>
#include <vector>

#include "app/run_context.h"
#include "config/section_settings.h"
#include "core/calendar.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/log_family.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr int kAttempts = 11;
constexpr int kEntryBusy = 138;
constexpr int kEntryStillBusy = 139;
constexpr int kEntryCannotRead = 140;
constexpr int kEntryNotFound = 144;

// Only a lock held by another program is worth waiting for: a permission
// or a missing file does not go away within seconds.
bool IsBusy(int dosError) { return dosError == kDosSharingConflict; }

}  // namespace

int OpenLogShared(RunContext& ctx, const std::string& path, int64_t& size) {
  const std::string name = ResolveCaseInsensitive(path);
  const std::string& busyText = ctx.catalogue.Text(kEntryBusy);
  int error = 0;
  int attempt = 0;
  size = -1;
  while (attempt < kAttempts) {
    ++attempt;
    if (attempt == 2) {
      ctx.console.Write(busyText + " (#01)\b");
    } else if (attempt > 2) {
      ctx.console.Write("\b\b" + IntToText(attempt - 1, 2));
    }
    if (attempt > 1) {
      ctx.console.Flush();
      Wait(ctx.platform, 1);
    }
    // Only a plain file is a log: a directory, a named pipe or a device
    // is refused, and the open never waits for a pipe's writer.
    error = RegularFileSize(name, size);
    if (error == 0 || !IsBusy(error)) break;
  }
  if (attempt > 1) {
    ctx.console.Write(std::string(busyText.size() + 5, '\b'));
    ctx.console.Flush();
  }
  return error;
}

std::string LogOpenErrorText(const RunContext& ctx, const std::string& path, int dosError) {
  const MessageCatalogue& cat = ctx.catalogue;
  if (dosError == kDosFileNotFound) return cat.Text(kEntryNotFound) + ": " + path;
  if (IsBusy(dosError)) return cat.Text(kEntryStillBusy) + ": " + path;
  return cat.Text(kEntryCannotRead) + " " + path + ": " + OpenErrorReason(dosError);
}

std::string OpenErrorReason(int dosError) {
  // A named pipe or a device: the system's "No such device" would mislead.
  return dosError == 100 + ENODEV ? "not a plain file" : ErrorReason(dosError);
}

bool LookForSectionLog(RunContext& ctx) {
  RunState& run = ctx.run;
  std::vector<LogMember>& family = ctx.logs.family;
  family.clear();
  const SectionSettings& s = ctx.config.settings;
  int skipped = 0;
  if (s.logOptions.rotated) family = FindLogFamily(run.logPath, s.periodStart, s.periodEnd, ctx.platform.Now(), skipped);
  std::string failed = run.logPath;
  int error = kDosFileNotFound;
  run.logSize = 0;
  if (!s.logOptions.rotated || !family.empty()) {
    error = 0;
    for (std::size_t i = 0; error == 0 && i < std::max<std::size_t>(family.size(), 1); ++i) {
      failed = family.empty() ? run.logPath : family[i].path;
      int64_t size = 0;
      error = OpenLogShared(ctx, failed, size);
      run.logSize += size;
    }
  }
  if (error == 0) {
    if (!family.empty()) {
      SelfLogWrite(ctx, 3, "Rotated log: " + IntToText(static_cast<int64_t>(family.size())) + " files read, " +
                               IntToText(skipped) + " outside the period left out");
    }
    return true;
  }
  family.clear();
  const std::string text = LogOpenErrorText(ctx, failed, error);
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
  run.sectionSkipped = true;
  ctx.console.WriteLine();
  return false;
}

}  // namespace qorva
