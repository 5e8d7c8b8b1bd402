#include "reports/report_frame.h"

#include <cstdio>

#include "app/run_context.h"
#include "logs/work_files.h"
#include "platform/files.h"

namespace qorva {

char ReportLetter(ReportKind kind) {
  return kReportLetters[static_cast<std::size_t>(static_cast<int>(kind) - 1)];
}

std::string ReportFileName(const RunContext& ctx, ReportKind kind) {
  return WorkFileName(ctx, ReportLetter(kind));
}

bool ReportEnabled(const RunContext& ctx, ReportKind kind) {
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

std::optional<std::string> BeginReport(RunContext& ctx, ReportKind kind) {
  std::string path = ReportFileName(ctx, kind);
  if (!ReportEnabled(ctx, kind)) return std::nullopt;
  // A period without sessions is just when every expected link was silent.
  if (ctx.reports.metrics.noSessions && kind != ReportKind::Total && kind != ReportKind::Disk &&
      kind != ReportKind::Silent) {
    RemoveFile(path);  // a missing file is no error
    return std::nullopt;
  }
  return path;
}

}  // namespace qorva
