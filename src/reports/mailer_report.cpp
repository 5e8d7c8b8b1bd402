/*
 * Counts the mailer names of the matching node summaries and writes a template line for each
 * distinct name. Counting and sorting are complete before the template runs, because the body
 * callback needs the final order and the total for the shares. When the report is not to be
 * written, it stops before counting anything.
 */
#include "reports/mailer_report.h"

#include <algorithm>

#include "reports/report_run.h"
#include "core/text.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/node_walk.h"
#include "reports/reports.h"
#include "reports/template_engine.h"

namespace qorva {

void MailerTable::Add(std::string_view name) {
  ++counts_[std::string(name)];
  ++systems_;
}

std::vector<MailerCount> MailerTable::Ordered() const {
  std::vector<MailerCount> entries;
  entries.reserve(counts_.size());
  for (const auto& [name, count] : counts_) entries.push_back({name, count});
  // The map has no order of its own; as its names are unique, count and then name settle every
  // place.
  std::sort(entries.begin(), entries.end(), [](const MailerCount& a, const MailerCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.name < b.name;  // std::string compares bytes as unsigned
  });
  return entries;
}

// Doubling both sides keeps the rounding in whole numbers: 1 of 16 gives 2016 / 32 = 63 tenths, so
// "6.3%".
std::string PercentText(uint32_t count, uint32_t systems) {
  if (systems == 0) return "0.0%";
  // Tenths of a percent, rounded half up.
  const uint64_t tenths = (uint64_t{count} * 2000 + systems) / (uint64_t{systems} * 2);
  return IntToText(static_cast<int64_t>(tenths / 10)) + "." + IntToText(static_cast<int64_t>(tenths % 10)) +
         "%";
}

void WriteMailerReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginNodeReport(ctx, in.metrics, ReportKind::Mailer);
  if (!path) return;
  MacroScope& macros = in.macros;
  MailerTable table;
  ForEachMatchingSummary(ctx, in.metrics, [&](const NodeSummary& summary) {
    // Systems without a mailer text enter neither the counts nor the total, so the shares are of
    // the systems that gave one.
    if (!summary.mailer.empty()) table.Add(summary.mailer);
  });
  const std::vector<MailerCount> entries = table.Ordered();

  TemplateCallbacks callbacks;
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    if (table.Systems() > 0) run.WriteExpanded(run.dividerLine);
    int64_t number = 0;
    for (const MailerCount& entry : entries) {
      macros.Store("Num", LineNumberText(++number));
      macros.Store("Mailer", entry.name);
      macros.Store("Count", IntToText(entry.count));
      macros.Store("Percent", PercentText(entry.count, table.Systems()));
      run.WriteExpanded(bodyLine);
    }
  };
  RunTemplate(ctx, macros, 'm', *path, callbacks);
}

}  // namespace qorva
