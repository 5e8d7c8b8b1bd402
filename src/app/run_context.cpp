#include "app/run_context.h"

#include "logs/tmail_patterns.h"
#include "reports/report_frame.h"
#include "reports/system_macros.h"

namespace qorva {

// The configuration expands the reports' system macros in its values and
// loads the T-Mail patterns once the first section's settings are read;
// the posting names report files as the reports do. The run ties these
// together here, so that neither subsystem includes the other.
RunContext::RunContext(Platform& p)
    : platform(p),
      diagnostics(*this),
      logs(diagnostics),
      configRun{platform,
                diagnostics,
                catalogue,
                selfLog,
                run,
                config,
                [this](std::string_view text, int context) { return ExpandSystemMacros(*this, text, context); },
                [this] { LoadTmailPatterns(logs.patterns, config.settings.language, diagnostics, platform); }},
      houseRun{platform, diagnostics, catalogue, config, run, scan},
      postRun{platform,
              diagnostics,
              catalogue,
              config,
              run,
              post,
              reports.writtenReports,
              [this](int kind) { return ReportFileName(run, config.settings, static_cast<ReportKind>(kind)); }},
      scanRun{platform, diagnostics, selfLog, console, catalogue, config, run, logs} {}

}  // namespace qorva
