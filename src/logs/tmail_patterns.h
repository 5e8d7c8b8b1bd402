#pragma once

namespace qorva {

struct RunContext;

// Fills the T-Mail pattern table, from T-Mail's language file when one is set.
void LoadTmailPatterns(RunContext& ctx);

}  // namespace qorva
