#pragma once
// Opening a file that another program (the mailer) may be writing.
#include <cstdint>
#include <string>

namespace qorva {

class Diagnostics;
class Platform;
struct MessageCatalogue;

// What looking at a log takes: the console (through the diagnostics) for
// the counter of a busy log, the clock for the waits.
struct LogOpenContext {
  Diagnostics& diagnostics;
  Platform& platform;
};

// Looks at the file for reading, found whatever the case of its name, and
// gives 0 with its size in `size` (the file is not kept open), or the DOS
// error number. Only a lock another program holds on it makes it busy: it is
// then tried again once a second, 11 attempts in all, with a counter drawn
// in place on the console (entry 138). A missing file, a missing or wrong
// directory or a file QORVA may not read gives its error at once; nothing
// is ever created.
int OpenLogShared(const LogOpenContext& at, const std::string& path, int64_t& size);

// What the console and the self-log say when the log at `path` cannot be
// read: "Log file not found: <path>" when nothing stands there (or a
// directory on its way is missing), else "Can't read log <path>: <the
// system's reason>" ("Log file still busy, giving up" for a lock).
std::string LogOpenErrorText(const MessageCatalogue& catalogue, const std::string& path, int dosError);

// The system's reason for an error of OpenLogShared ("Permission denied";
// "not a plain file" for a named pipe or a device).
std::string OpenErrorReason(int dosError);

}  // namespace qorva
