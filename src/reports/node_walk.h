#pragma once
// The walk of the sysop and mailer reports over the node summaries of the
// period, and the common start of both reports.
#include <functional>
#include <optional>
#include <string>

#include "logs/records.h"
#include "reports/report_frame.h"

namespace qorva {

struct ReportRun;
struct SectionMetrics;

// The report file of the sysop or mailer report when it is to be written:
// `statistics` has total, summary and the report's own kind on and the
// period had sessions. Without sessions its old file is deleted.
std::optional<std::string> BeginNodeReport(ReportRun& ctx, const SectionMetrics& metrics, ReportKind kind);

// Calls `visit` for every node summary of the metrics, in address order,
// whose address matches the `nodes` masks.
void ForEachMatchingSummary(const ReportRun& ctx, const SectionMetrics& metrics,
                            const std::function<void(const NodeSummary&)>& visit);

}  // namespace qorva
