#pragma once

namespace qorva {

struct RunContext;

// Posts the section's report files as messages into a mail packet.
void PostSectionReports(RunContext& ctx);

}  // namespace qorva
