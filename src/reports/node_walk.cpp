/*
 * Starts a report that also needs the total switch, and walks the node summaries that the address
 * masks select.
 */
#include "reports/node_walk.h"

#include "reports/report_run.h"
#include "config/address.h"
#include "logs/paged_store.h"

namespace qorva {

std::optional<std::string> BeginNodeReport(ReportRun& ctx, const SectionMetrics& metrics, ReportKind kind) {
  // Returning before BeginReport leaves an old report file in place, even for a period without
  // sessions.
  if (!ctx.config.settings.statistics.total) return std::nullopt;
  return BeginReport(ctx, metrics, kind);
}

void ForEachMatchingSummary(const ReportRun& ctx, const SectionMetrics& metrics,
                            const std::function<void(const NodeSummary&)>& visit) {
  for (const NodeSummary& summary : metrics.nodes) {
    if (MatchMaskList(ctx.config, summary.address, ctx.config.settings.nodes)) visit(summary);
  }
}

}  // namespace qorva
