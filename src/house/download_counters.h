#pragma once

namespace qorva {

struct RunContext;

// Updates the download counters; false when the update failed.
bool UpdateDownloadCounters(RunContext& ctx);

}  // namespace qorva
