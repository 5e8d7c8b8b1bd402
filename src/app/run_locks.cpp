/*
 * Takes and gives back the exclusive directory locks of a run. The home and the work directory
 * both go through LockDirectory, which tries again once a second while another run holds the lock
 * and throws FatalExit when the wait is used up.
 */
#include "app/run_locks.h"

#include <string>

#include "app/run_context.h"
#include "core/calendar.h"
#include "core/fatal.h"
#include "core/run_stop.h"
#include "core/self_log.h"
#include "core/text.h"
#include "platform/directory_lock.h"
#include "platform/files.h"

namespace qorva {
namespace {

void LockDirectory(RunContext& ctx, DirectoryLock& lock, const std::string& directory) {
  int err = lock.TryLock(directory);
  // Only a sharing conflict is waited for; another error, or success, leaves the loop at once.
  // With 60 seconds there are at most 61 attempts: the first, and one after each wait.
  for (int waited = 0; err == kDosSharingConflict && waited < kLockWaitSeconds; ++waited) {
    if (waited == 0) {
      ctx.console.WriteLine("[*] Another run is using " + directory + ", waiting up to " +
                            IntToText(kLockWaitSeconds) + " seconds");
    }
    Wait(ctx.platform, 1);
    // Checked after each second, so that a stop signal need not wait for the full minute.
    StopIfSignalled(ctx);
    err = lock.TryLock(directory);
  }
  if (err == kDosSharingConflict) {
    const std::string text = "Another run is still using " + directory + "; this run stops";
    ctx.console.WriteLine("[?] " + text);
    SelfLogWrite(ctx, 1, text);
    ctx.console.RestoreCursor();
    throw FatalExit{1};
  }
  // A directory that cannot be opened, or a file system without locks: the
  // run goes on unlocked; the work-directory test reports a directory that
  // cannot be used.
}

}  // namespace

void LockHomeDirectory(RunContext& ctx) { LockDirectory(ctx, ctx.run.homeLock, ctx.run.homeDirectory); }

void LockWorkDirectory(RunContext& ctx) {
  RunState& run = ctx.run;
  if (run.homeLock.Covers(run.workDirectory)) {
    run.workLock.Unlock();
    return;
  }
  LockDirectory(ctx, run.workLock, run.workDirectory);
}

void UnlockRunDirectories(RunContext& ctx) {
  ctx.run.workLock.Unlock();
  ctx.run.homeLock.Unlock();
}

}  // namespace qorva
