#pragma once
// Opening a file that another program (the mailer) may be writing.
#include <cstdint>
#include <string>

namespace qorva {

struct RunContext;

// Opens the file for reading, found whatever the case of its name. While it
// is busy (access denied or a sharing conflict) it is tried again once a
// second, 11 attempts in all, with a counter drawn in place on the console.
// A file that is missing is created empty ("[?] " + entry 144; the empty-logs
// counter goes up) and counts as opened with size 0; an existing file is
// never truncated. On success `size` is the file's size and the result is
// true (the file is not kept open). Still busy after the last attempt: with
// `fatal` the run ends (entry 139), without it the result is false. A file
// that can neither be opened nor created ends the run (entry 140 + ": #" +
// the error number).
bool OpenLogShared(RunContext& ctx, const std::string& path, bool fatal, int64_t& size);

}  // namespace qorva
