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

// The metrics of the section (BuildMetrics), then the settings expanded
// again with the period they found; a section without sessions is counted
// as discarded.
void PrepareSectionReports(RunContext& ctx);

// The metrics, then every report of the section.
void WriteSectionReports(RunContext& ctx);

}  // namespace qorva
