#pragma once
// MSGID serials that stay unique across runs. The next free serial is kept
// in the home directory ("QORVA.Msg", beside QORVA.bin), which the run holds
// locked from start to end, so two runs never hand out the same numbers.
// A counter that is missing or unreadable starts again from the clock in
// seconds since 1970, as the time-based scheme for MSGID serials does; the
// counter never goes below that, so serials only grow.
#include <cstdint>
#include <string>

namespace qorva {

struct PostRun;

// The counter file's path.
std::string MessageSerialPath(const PostRun& ctx);

// The serial of the next message, eight lower-case hexadecimal digits; the
// counter is advanced in memory.
std::string TakeMessageSerial(PostRun& ctx);

// Writes the counter back when serials were taken since it was last
// written; 0 or a DOS error number. Called before a packet holding the
// serials is put in place, so that no later run can hand them out again.
int SaveMessageSerials(PostRun& ctx);

}  // namespace qorva
