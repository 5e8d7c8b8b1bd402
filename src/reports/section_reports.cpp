#include "reports/reports.h"

#include <string>
#include <vector>

#include "app/run_context.h"
#include "reports/html_page.h"
#include "reports/section_metrics.h"
#include "reports/system_macros.h"

namespace qorva {

namespace {

// Every setting text of the section, for the second expansion of the system
// macros once the report period is known.
std::vector<std::string*> SettingTexts(SectionSettings& s) {
  return {&s.language, &s.dirlist,   &s.selflog,  &s.log,      &s.disk,       &s.nodes,
          &s.period,   &s.area,      &s.areapath, &s.frompkt,  &s.frommsgid,  &s.topkt,
          &s.filelist, &s.aliases,   &s.address,  &s.output,   &s.charset,    &s.zerocounter,
          &s.ignorefiles, &s.cutlog, &s.backupdir, &s.templates, &s.from,     &s.to,
          &s.subj,     &s.origin,    &s.postfiles, &s.tearline, &s.flag,      &s.twitinfo,
          &s.tHist};
}

}  // namespace

void PrepareSectionReports(RunContext& ctx) {
  ctx.reports.metrics = BuildMetrics(ctx);
  // "@date" in a setting shows the period the sessions cover.
  for (std::string* text : SettingTexts(ctx.config.settings)) *text = ExpandSystemMacros(ctx, *text, 2);
  if (ctx.reports.metrics.noSessions) ++ctx.run.discardedSections;
}

void WriteSectionReports(RunContext& ctx) {
  PrepareSectionReports(ctx);
  TotalReport(ctx);
  SummaryReport(ctx);
  FilelistReport(ctx);
  WriteCpsReport(ctx);
  WriteGraphicReport(ctx);
  WriteSysopReport(ctx);
  WriteMailerReport(ctx);
  WriteDiskReport(ctx);
  WriteSilentLinksReport(ctx);
  WriteFailureReport(ctx);
  WriteHtmlPage(ctx);
}

}  // namespace qorva
