#pragma once

namespace qorva {

struct RunContext;

// Posts the section's report files, in the order of its posting list, as
// messages into one mail packet, then deletes the report files named by
// `kill`. Records in the posting state whether the messages reached a packet.
void PostSectionReports(RunContext& ctx);

}  // namespace qorva
