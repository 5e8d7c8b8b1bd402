#include "core/open_log.h"

#include "core/calendar.h"
#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr int kAttempts = 11;
constexpr int kEntryBusy = 138;
constexpr int kEntryStillBusy = 139;
constexpr int kEntryCannotOpen = 140;
constexpr int kEntryCreatedEmpty = 144;

bool IsBusy(int dosError) { return dosError == kDosAccessDenied || dosError == kDosSharingConflict; }

}  // namespace

bool OpenLogShared(RunContext& ctx, const std::string& path, bool fatal, int64_t& size) {
  std::string name = ResolveCaseInsensitive(path);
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
    if (size >= 0 || !IsBusy(error)) break;
  }
  if (attempt > 1) {
    ctx.console.Write(std::string(busyText.size() + 5, '\b'));
    ctx.console.Flush();
  }
  if (size >= 0) return true;
  if (IsBusy(error)) {
    if (fatal) FatalText(ctx, ctx.catalogue.Text(kEntryStillBusy));
    return false;
  }
  // Missing: create it empty. The exclusive creation makes sure an existing
  // file that could not be opened for another reason is never truncated.
  FileHandle created;
  if (int createError = CreateExclusive(name, 0644, created); createError != 0) {
    if (createError == kDosFileExists) createError = error;
    FatalText(ctx, ctx.catalogue.Text(kEntryCannotOpen) + ": #" + IntToText(createError));
  }
  created.Close();
  ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kEntryCreatedEmpty));
  ++ctx.run.emptyLogs;
  size = 0;
  return true;
}

}  // namespace qorva
