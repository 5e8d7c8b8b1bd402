#pragma once
// The eight reports, called by the driver in this order: total, summary,
// filelist, cps, graphic, sysop, mailer, disk. Each checks whether
// `statistics` switches it on.

namespace qorva {

struct RunContext;

void TotalReport(RunContext& ctx);
void SummaryReport(RunContext& ctx);
void FilelistReport(RunContext& ctx);
void WriteCpsReport(RunContext& ctx);
void WriteGraphicReport(RunContext& ctx);
void WriteSysopReport(RunContext& ctx);
void WriteMailerReport(RunContext& ctx);
void WriteDiskReport(RunContext& ctx);
void WriteSilentLinksReport(RunContext& ctx);
void WriteFailureReport(RunContext& ctx);

// All eight in that order: the total report builds the summaries, line use
// and period texts the others read.
void WriteSectionReports(RunContext& ctx);

}  // namespace qorva
