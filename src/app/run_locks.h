#pragma once
// One run at a time per directory: a run holds an exclusive lock on its
// home directory (QORVA.bin, QORVA.Lst, QORVA.Dlc) from start-up to the
// end, and on the work directory of the section in hand. A run that finds
// a directory locked waits up to kLockWaitSeconds, then stops with exit
// code 1; it never shares the work files or run files of another.
namespace qorva {

struct RunContext;

inline constexpr int kLockWaitSeconds = 60;

void LockHomeDirectory(RunContext& ctx);
// Locks ctx.run.workDirectory, giving up the lock of the previous work
// directory; nothing more to do when the home directory's lock covers it.
void LockWorkDirectory(RunContext& ctx);
void UnlockRunDirectories(RunContext& ctx);

}  // namespace qorva
