#include "reports/report_frame.h"

#include <cstdio>

#include "reports/report_run.h"
#include "logs/work_files.h"
#include "platform/files.h"

namespace qorva {

char ReportLetter(ReportKind kind) {
  return kReportLetters[static_cast<std::size_t>(static_cast<int>(kind) - 1)];
}

std::string ReportFileName(const RunState& run, const SectionSettings& settings, ReportKind kind) {
  return run.workDirectory + WorkFileStem(settings.multiline, run.logName) + ReportLetter(kind);
}

std::string ReportFileName(const ReportRun& ctx, ReportKind kind) {
  return ReportFileName(ctx.run, ctx.config.settings, kind);
}

bool ReportEnabled(const ReportRun& ctx, ReportKind kind) {
  const ReportSwitches& statistics = ctx.config.settings.statistics;
  switch (kind) {
    case ReportKind::Total:
      return true;
    case ReportKind::Sysop:
    case ReportKind::Mailer:
      // Both read the node summaries that only the summary pass completes.
      return statistics.Kind(static_cast<int>(kind)) && statistics.summary;
    default:
      return statistics.Kind(static_cast<int>(kind));
  }
}

std::optional<std::string> BeginReport(ReportRun& ctx, const SectionMetrics& metrics, ReportKind kind) {
  std::string path = ReportFileName(ctx, kind);
  if (!ReportEnabled(ctx, kind)) return std::nullopt;
  // A period without sessions is just when every expected link was silent.
  if (metrics.noSessions && kind != ReportKind::Total && kind != ReportKind::Disk &&
      kind != ReportKind::Silent) {
    RemoveFile(path);  // a missing file is no error
    return std::nullopt;
  }
  return path;
}

}  // namespace qorva
