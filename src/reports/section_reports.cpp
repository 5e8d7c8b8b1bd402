#include "reports/reports.h"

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
}

}  // namespace qorva
