#include "app/report_step.h"

#include <string>
#include <utility>
#include <vector>

#include "app/run_context.h"
#include "config/address.h"
#include "logs/log_scan.h"
#include "reports/chart_text.h"
#include "reports/html_page.h"
#include "reports/macro_store.h"
#include "reports/reports.h"
#include "reports/section_metrics.h"
#include "reports/system_macros.h"

namespace qorva {

namespace {

// Every setting text of the section, for the second expansion of the system
// macros once the report period is known.
std::vector<std::string*> SettingTexts(SectionSettings& s) {
  // These point into the settings themselves, so the expansion is written back in place. A text
  // setting that is not in this list is left out of the second expansion.
  return {&s.language, &s.dirlist,   &s.selflog,  &s.log,      &s.disk,       &s.nodes,
          &s.period,   &s.area,      &s.areapath, &s.frompkt,  &s.frommsgid,  &s.topkt,
          &s.filelist, &s.aliases,   &s.address,  &s.output,   &s.charset,    &s.zerocounter,
          &s.ignorefiles, &s.cutlog, &s.backupdir, &s.templates, &s.from,     &s.to,
          &s.subj,     &s.origin,    &s.postfiles, &s.tearline, &s.flag,      &s.twitinfo,
          &s.tHist};
}

}  // namespace

std::string ReportView::Services::AddressText(const FtnAddress& address, bool forcePoint, bool useAlias) const {
  return qorva::AddressText(ctx_, address, forcePoint, useAlias);
}
void ReportView::Services::ProgressOpen(std::string_view message) { qorva::ProgressOpen(ctx_, message); }
void ReportView::Services::ProgressStep(int every, int64_t total, int64_t done) {
  qorva::ProgressStep(ctx_, every, total, done);
}
void ReportView::Services::ProgressClose(bool ok) { qorva::ProgressClose(ctx_, ok); }

ReportView::ReportView(RunContext& ctx)
    : services_(ctx),
      run_{ctx.platform,     ctx.diagnostics,         ctx.catalogue, ctx.config, ctx.run, ctx.logs.store,
           ctx.logs.scan,    ctx.logs.sightings,      ctx.logs.utf8Texts, ctx.reports.writtenReports, services_, outcome_} {}

// The flag is only ever raised here, so a skip noted by an earlier step or report is kept.
void ReportView::Finish(RunContext& ctx) const {
  if (outcome_.linksUnreadable) ctx.run.sectionSkipped = true;
}

void PrepareSectionReports(RunContext& ctx) {
  ReportView view(ctx);
  ctx.reports.metrics = BuildMetrics(view.run());
  if (ctx.reports.metrics.noSessions) ++ctx.run.discardedSections;
}

void ExpandSettingsWithPeriod(RunContext& ctx) {
  for (std::string* text : SettingTexts(ctx.config.settings)) *text = ExpandSystemMacros(ctx, *text, 2);
}

void RunReport(RunContext& ctx, ReportWriter writer) {
  const SectionMetrics& metrics = ctx.reports.metrics;
  MacroStore values = ctx.reports.runMacros;
  // The total report sets Date itself, day by day; before its body a
  // template sees what an earlier report left, or the bare word in the
  // first report of a run.
  if (writer != TotalReport) {
    StoreMacro(values, nullptr, "Date", PeriodRangeText(metrics.firstPeriodText, metrics.lastPeriodText));
  }
  ReportView view(ctx);
  MacroScope macros(std::move(values), ctx.diagnostics);
  macros.templateWidth = ctx.reports.templateWidth;
  writer(view.run(), ReportInputs{metrics, macros, ctx.config.settings});
  view.Finish(ctx);
  // What the report and its template stored, and the template width, stay
  // for the templates read after it: a sysop's template may define a macro
  // or a width that a later template uses.
  ctx.reports.runMacros = std::move(macros.Table());
  ctx.reports.templateWidth = macros.templateWidth;
}

void WriteSectionReports(RunContext& ctx) {
  PrepareSectionReports(ctx);
  RunReport(ctx, TotalReport);
  // "@date" in a setting shows the period the total report found.
  ExpandSettingsWithPeriod(ctx);
  // WriteHtmlPage comes last and so starts from the macros and the template width left by all the
  // reports before it.
  for (ReportWriter writer : {SummaryReport, FilelistReport, WriteCpsReport, WriteGraphicReport, WriteSysopReport,
                              WriteMailerReport, WriteDiskReport, WriteSilentLinksReport, WriteFailureReport,
                              WriteHtmlPage}) {
    RunReport(ctx, writer);
  }
}

// The period texts are read from the metrics at the moment of the call, so the same text can
// expand differently before and after PrepareSectionReports.
std::string ExpandSystemMacros(RunContext& ctx, std::string_view text, int context) {
  const SectionMetrics& metrics = ctx.reports.metrics;
  const SystemMacroSource source{ctx.platform, ctx.catalogue, ctx.run.programFileName, metrics.firstPeriodText,
                                 metrics.lastPeriodText};
  return ExpandSystemMacros(source, text, context);
}

void SetRunMacro(RunContext& ctx, std::string_view name, std::string_view value) {
  StoreMacro(ctx.reports.runMacros, &ctx.diagnostics, name, value);
}

}  // namespace qorva
