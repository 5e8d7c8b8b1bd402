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

}  // namespace qorva
