#include "core/open_log.h"

#include <cerrno>

#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/text.h"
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

int OpenLogShared(const LogOpenContext& at, const std::string& path, int64_t& size) {
  const std::string name = ResolveCaseInsensitive(path);
  Diagnostics& shown = at.diagnostics;
  const std::string& busyText = shown.Catalogue().Text(kEntryBusy);
  int error = 0;
  int attempt = 0;
  size = -1;
  while (attempt < kAttempts) {
    ++attempt;
    if (attempt == 2) {
      shown.Show(busyText + " (#01)\b");
    } else if (attempt > 2) {
      shown.Show("\b\b" + IntToText(attempt - 1, 2));
    }
    if (attempt > 1) {
      shown.Flush();
      Wait(at.platform, 1);
    }
    // Only a plain file is a log: a directory, a named pipe or a device
    // is refused, and the open never waits for a pipe's writer.
    error = RegularFileSize(name, size);
    if (error == 0 || !IsBusy(error)) break;
  }
  if (attempt > 1) {
    shown.Show(std::string(busyText.size() + 5, '\b'));
    shown.Flush();
  }
  return error;
}

std::string LogOpenErrorText(const MessageCatalogue& cat, const std::string& path, int dosError) {
  if (dosError == kDosFileNotFound) return cat.Text(kEntryNotFound) + ": " + path;
  if (IsBusy(dosError)) return cat.Text(kEntryStillBusy) + ": " + path;
  return cat.Text(kEntryCannotRead) + " " + path + ": " + OpenErrorReason(dosError);
}

std::string OpenErrorReason(int dosError) {
  // A named pipe or a device: the system's "No such device" (or, for a
  // pipe opened to write without a reader, "No such device or address")
  // would mislead.
  return dosError == 100 + ENODEV || dosError == 100 + ENXIO ? "not a plain file" : ErrorReason(dosError);
}

}  // namespace qorva
