#include "post/posting_pass.h"

#include "core/run_context.h"

namespace qorva {

// Posting is not built yet: nothing is posted.
void PostSectionReports(RunContext&) {}

}  // namespace qorva
