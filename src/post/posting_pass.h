#pragma once

namespace qorva {

struct PostRun;

// Posts the section's reports, in the order of its posting list, as messages
// into one new mail packet, then deletes the report files named by `kill`.
// Records in the posting state whether the messages reached a packet and
// whether the posting failed. A failure is told on the console and in the
// self-log (report, packet directory, reason), marks the run (exit code 4)
// and keeps the reports; a posting that worked writes one self-log line.
void PostSectionReports(PostRun& ctx);

}  // namespace qorva
