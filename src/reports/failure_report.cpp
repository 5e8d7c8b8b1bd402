// The failure-reason report: one line per node and reason of the failed
// sessions of the period ("other" failures one line per text the log gave),
// then the totals per reason. The variables:
//   per line  Address, Reason, Count, Failed, Sessions, Last
//   totals    TFailed, TSessions, TNodes and one per reason: TPassword,
//             TRefused, TNoHost, TTimeout, TBusy, TNoAka, THandshake,
//             THungUp, TKilled, TOther
#include "reports/failure_report.h"

#include <array>

#include "reports/report_run.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/session_digest.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// Total variables by reason number 1 to 10.
constexpr std::array<const char*, kFailureReasonCount + 1> kTotalNames = {
    "",         "TPassword", "TRefused", "TNoHost", "TTimeout", "TBusy",
    "TNoAka",   "THandshake", "THungUp", "TKilled", "TOther"};

}  // namespace

std::string FailureReasonText(const ReportRun& ctx, FailureReason reason) {
  const std::string& text = ctx.catalogue.Text(kFailureNameEntry + static_cast<int>(reason));
  return text.empty() ? std::string(FailureReasonName(reason)) : text;
}

std::vector<FailureRow> NodeFailureRows(const ReportRun& ctx, const NodeDigest& node) {
  std::vector<FailureRow> rows;
  for (int r = 1; r <= kFailureReasonCount; ++r) {
    const auto reason = static_cast<FailureReason>(r);
    const int32_t count = node.reasons[static_cast<std::size_t>(r)];
    if (count == 0) continue;
    const std::string name = FailureReasonText(ctx, reason);
    if (reason != FailureReason::kOther) {
      rows.push_back({name, count});
      continue;
    }
    // Each text the log gave a line of its own; those past the few kept
    // per node under the reason's name.
    int32_t told = 0;
    for (const auto& [text, n] : node.otherTexts) {
      rows.push_back({text.empty() ? name : name + ": " + text, n});
      told += n;
    }
    if (count > told) rows.push_back({name, count - told});
  }
  return rows;
}

void WriteFailureReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Failures);
  if (!path) return;
  MacroScope& macros = in.macros;
  const SessionDigest& digest = in.metrics.digest;
  int64_t nodes = 0;
  for (const auto& [address, node] : digest.nodes) nodes += node.failed > 0 ? 1 : 0;
  macros.Store("TFailed", CountText(digest.failed));
  macros.Store("TSessions", CountText(digest.sessions));
  macros.Store("TNodes", CountText(nodes));
  for (int r = 1; r <= kFailureReasonCount; ++r) {
    macros.Store(kTotalNames[static_cast<std::size_t>(r)], CountText(digest.reasons[static_cast<std::size_t>(r)]));
  }

  TemplateCallbacks callbacks;
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen != 0) return;
    bool first = true;
    for (const auto& [address, node] : digest.nodes) {
      if (node.failed == 0) continue;
      if (!first && !run.dividerLine.empty()) run.WriteExpanded(run.dividerLine);
      first = false;
      macros.Store("Address", AddressText(ctx, address, false, true));
      macros.Store("Failed", CountText(node.failed));
      macros.Store("Sessions", CountText(node.sessions));
      macros.Store("Last", DateTimeText(node.lastFailure).substr(0, 11));
      for (const FailureRow& row : NodeFailureRows(ctx, node)) {
        macros.Store("Reason", row.reason);
        macros.Store("Count", CountText(row.count));
        run.WriteExpanded(bodyLine);
      }
    }
  };
  RunTemplate(ctx, macros, ReportLetter(ReportKind::Failures), *path, callbacks);
}

}  // namespace qorva
