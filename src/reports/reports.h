#pragma once
// The reports of a section. Each checks whether `statistics` switches it on
// and reads only its inputs: the metrics of the section, its own macro
// scope and the settings; they can run in any order.
#include "reports/report_run.h"

namespace qorva {

void TotalReport(ReportRun& ctx, const ReportInputs& in);
void SummaryReport(ReportRun& ctx, const ReportInputs& in);
void FilelistReport(ReportRun& ctx, const ReportInputs& in);
void WriteCpsReport(ReportRun& ctx, const ReportInputs& in);
void WriteGraphicReport(ReportRun& ctx, const ReportInputs& in);
void WriteSysopReport(ReportRun& ctx, const ReportInputs& in);
void WriteMailerReport(ReportRun& ctx, const ReportInputs& in);
void WriteDiskReport(ReportRun& ctx, const ReportInputs& in);
void WriteSilentLinksReport(ReportRun& ctx, const ReportInputs& in);
void WriteFailureReport(ReportRun& ctx, const ReportInputs& in);

}  // namespace qorva
