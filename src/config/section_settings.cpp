#include "config/section_settings.h"

#include "core/run_context.h"

namespace qorva {

bool& ReportSwitches::Kind(int kind) {
  switch (kind) {
    case kReportTotal: return total;
    case kReportSummary: return summary;
    case kReportGraphic: return graphic;
    case kReportFilelist: return filelist;
    case kReportCps: return cps;
    case kReportDisk: return disk;
    case kReportSysop: return sysop;
    default: return mailer;
  }
}

bool ReportSwitches::Kind(int kind) const {
  return kind >= kReportTotal && kind <= kReportMailer &&
         const_cast<ReportSwitches*>(this)->Kind(kind);
}

void EvaluateSection(RunContext&, int) {}

}  // namespace qorva
