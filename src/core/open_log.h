#pragma once
// Opening a file that another program (the mailer) may be writing.
#include <cstdint>
#include <string>

namespace qorva {

struct RunContext;

// Looks at the file for reading, found whatever the case of its name, and
// gives 0 with its size in `size` (the file is not kept open), or the DOS
// error number. Only a lock another program holds on it makes it busy: it is
// then tried again once a second, 11 attempts in all, with a counter drawn
// in place on the console (entry 138). A missing file, a missing or wrong
// directory or a file QORVA may not read gives its error at once; nothing
// is ever created.
int OpenLogShared(RunContext& ctx, const std::string& path, int64_t& size);

// What the console and the self-log say when the log at `path` cannot be
// read: "Log file not found: <path>" when nothing stands there (or a
// directory on its way is missing), else "Can't read log <path>: <the
// system's reason>" ("Log file still busy, giving up" for a lock).
std::string LogOpenErrorText(const RunContext& ctx, const std::string& path, int dosError);

// Looks for the section's log (run.logPath; with `log ... rotated` its whole
// family, kept in ctx.logs.family) before anything of the section is
// touched. A log that is missing or cannot be read skips the section: the
// console and the self-log name the path and the reason, its previous
// reports stay as they are, nothing is created in the mailer's directory,
// and run.sectionSkipped makes the exit code 3. A family is looked for as a
// whole: the section runs when any of its files is there, and every file it
// reads must be readable. True when the section can be read.
bool LookForSectionLog(RunContext& ctx);

// The system's reason for an error of OpenLogShared ("Permission denied";
// "not a plain file" for a named pipe or a device).
std::string OpenErrorReason(int dosError);

}  // namespace qorva
