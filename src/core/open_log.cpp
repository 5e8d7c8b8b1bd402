#include "core/open_log.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/calendar.h"
#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "platform/files.h"

namespace qorva {
namespace {

constexpr int kAttempts = 11;
constexpr int kEntryBusy = 138;
constexpr int kEntryStillBusy = 139;
constexpr int kEntryCannotOpen = 140;
constexpr int kEntryCreatedEmpty = 144;

bool IsBusy(int dosError) { return dosError == kDosAccessDenied || dosError == kDosSharingConflict; }

// Opens read-only; the file's size, or -1 with the DOS error number. Only
// a plain file is a log: a directory, a named pipe or a device is refused
// (O_NONBLOCK keeps the open itself from waiting for a pipe's writer).
int64_t OpenForSize(const std::string& path, int& dosError) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    dosError = DosErrorFromErrno(errno);
    return -1;
  }
  struct stat st {};
  int64_t size = -1;
  if (::fstat(fd, &st) != 0) {
    dosError = DosErrorFromErrno(errno);
  } else if (S_ISREG(st.st_mode)) {
    size = static_cast<int64_t>(st.st_size);
    dosError = 0;
  } else {
    dosError = DosErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
  }
  ::close(fd);
  return size;
}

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
    size = OpenForSize(name, error);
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
  // Missing: create it empty. O_EXCL makes sure an existing file that could
  // not be opened for another reason is never truncated.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    int createError = errno == EEXIST ? error : DosErrorFromErrno(errno);
    FatalText(ctx, ctx.catalogue.Text(kEntryCannotOpen) + ": #" + IntToText(createError));
  }
  ::close(fd);
  ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kEntryCreatedEmpty));
  ++ctx.run.emptyLogs;
  size = 0;
  return true;
}

}  // namespace qorva
