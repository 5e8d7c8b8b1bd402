#pragma once
// The scan of one section's log: sessions from the extractor are tested
// against the period and the node masks and stored. Also the period test
// and the console progress display that the reports use again.
#include <cstdint>
#include <string_view>

#include "config/address.h"

namespace qorva {

struct RunContext;

// Counters of the last scan and the progress display.
struct ScanCounters {
  int64_t processedCount = 0;  // non-empty sessions the extractor returned
  int64_t progressCalls = 0;   // ProgressStep calls since ProgressOpen
};

// Reads the section's log and stores every session of the period.
void ScanLog(RunContext& ctx);

// True when start..end lies in the period periodBegin..periodEnd, comparing
// day-of-year keys (month * 32 + day) and time-of-day keys separately.
bool InPeriod(int32_t start, int32_t end, int32_t periodBegin, int32_t periodEnd);

// The section's period test for a session.
bool SessionInPeriod(const RunContext& ctx, int32_t start, int32_t end);

// True when the address matches the `nodes` masks, is all zero, has a zone
// below 0, or the graphic option fake is off.
bool NodeAccepted(const RunContext& ctx, const FtnAddress& address);

// Console progress: "[ ] message:  0%", redrawn on every `every`-th step,
// closed with "[√]" (ok) or "[-]".
void ProgressOpen(RunContext& ctx, std::string_view message);
void ProgressStep(RunContext& ctx, int every, int64_t total, int64_t done);
void ProgressClose(RunContext& ctx, bool ok);

}  // namespace qorva
