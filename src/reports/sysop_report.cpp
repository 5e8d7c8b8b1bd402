/*
 * Writes the body line of the template once for each matching node summary that names a sysop or a
 * mailer, passing the values through the macro scope just before each expansion.
 */
#include "config/address.h"
#include "reports/report_run.h"
#include "reports/macro_store.h"
#include "reports/node_walk.h"
#include "reports/reports.h"
#include "reports/template_engine.h"

namespace qorva {

void WriteSysopReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginNodeReport(ctx, in.metrics, ReportKind::Sysop);
  if (!path) return;
  MacroScope& macros = in.macros;
  // Lives outside the callback because that runs for each "%body" line, walking all the summaries
  // again; the flag keeps a second walk from repeating the divider.
  bool anyListed = false;
  TemplateCallbacks callbacks;
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    ForEachMatchingSummary(ctx, in.metrics, [&](const NodeSummary& summary) {
      if (summary.sysop.empty() && summary.mailer.empty()) return;
      // The divider stands once, in front of the first system listed.
      if (!anyListed) run.WriteExpanded(run.dividerLine);
      anyListed = true;
      macros.Store("Address", AddressText(ctx, summary.address, false, true));
      macros.Store("SysOp", summary.sysop);
      macros.Store("Mailer", summary.mailer);
      run.WriteExpanded(bodyLine);
    });
  };
  RunTemplate(ctx, macros, 's', *path, callbacks);
}

}  // namespace qorva
