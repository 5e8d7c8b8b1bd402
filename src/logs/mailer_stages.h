#pragma once
// The stages between the line source and the recognizer: every line of the
// log passes the test of which mailer wrote it, and BinkD and third-mailer
// lines are turned into the T-Mail lines that mean the same. The BinkD stage
// holds a process's lines back until its session ends and then replays
// them; the recognizer may push one line back to read it again.
#include <string>
#include <string_view>

namespace qorva {

struct ScanPipe;

// The next line for the recognizer, in T-Mail form when a mailer stage took
// it (a BinkD line that only changed a process's state stays as it was and
// fails the T-Mail syntax). Lines come from the pushed-back line first, then
// from the BinkD replay (an empty line marks its end), then from the log.
// Every line, also a replayed or pushed-back one, passes the mailer test:
// which mailer wrote a line is decided on long lines only. A line the BinkD
// stage takes is never read by the third mailer's rules as well, even while
// the third-mailer flag is still set from an earlier line: they would turn
// BinkD texts into phantom file transfers. False when no line is left.
bool NextTmailLine(ScanPipe& pipe, std::string& line);

// Makes `line` the next line NextTmailLine gives. At most one line is held.
void PushBackLine(ScanPipe& pipe, std::string_view line);

// True while the scan has lines to give: the log is not read to its end, a
// replay runs, or, once the log ended, BinkD sessions left open there were
// just replayed as failed sessions.
bool MoreLines(ScanPipe& pipe);

}  // namespace qorva
