#include "reports/reports.h"

#include "reports/html_page.h"

namespace qorva {

void WriteSectionReports(RunContext& ctx) {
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
