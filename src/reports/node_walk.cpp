#include "reports/node_walk.h"

#include "app/run_context.h"
#include "config/address.h"
#include "logs/paged_store.h"

namespace qorva {

std::optional<std::string> BeginNodeReport(RunContext& ctx, ReportKind kind) {
  if (!ctx.config.settings.statistics.total) return std::nullopt;
  return BeginReport(ctx, kind);
}

void ForEachMatchingSummary(RunContext& ctx, const std::function<void(const NodeSummary&)>& visit) {
  for (const NodeSummary& summary : ctx.reports.metrics.nodes) {
    if (MatchMaskList(ctx.config, summary.address, ctx.config.settings.nodes)) visit(summary);
  }
}

}  // namespace qorva
