/*
 * Empties the two texts held between lines; the rewriting call here yields an empty string.
 */
#include "logs/third_mailer_rewriter.h"

#include "core/run_context.h"

namespace qorva {

void ClearThirdMailerPending(ThirdMailerState& state) {
  state.pendingAddress.clear();
  state.pendingFts.clear();
}

std::string RewriteThirdMailerLine(RunContext&, std::string_view) { return {}; }

}  // namespace qorva
