#pragma once
// The reports as a step of the run: the run as the reports see it, the
// metrics of the section built once after the scan, and each report run
// from them in a macro scope of its own.
#include <string>
#include <string_view>

#include "reports/report_run.h"

namespace qorva {

struct RunContext;

// The run as the reports see it, made from the whole run: its pieces, and
// the address texts and the progress display of the layers below.
class ReportView {
 public:
  explicit ReportView(RunContext& ctx);
  ReportView(const ReportView&) = delete;
  ReportView& operator=(const ReportView&) = delete;
  ReportRun& run() { return run_; }
  // Hands what the reports told to the whole run.
  void Finish(RunContext& ctx) const;

 private:
  class Services final : public ReportServices {
   public:
    explicit Services(RunContext& ctx) : ctx_(ctx) {}
    std::string AddressText(const FtnAddress& address, bool forcePoint, bool useAlias) const override;
    void ProgressOpen(std::string_view message) override;
    void ProgressStep(int every, int64_t total, int64_t done) override;
    void ProgressClose(bool ok) override;

   private:
    RunContext& ctx_;
  };
  Services services_;
  ReportOutcome outcome_;
  ReportRun run_;
};

using ReportWriter = void (*)(ReportRun& ctx, const ReportInputs& in);

// Builds the section's metrics; a section without sessions is counted as
// discarded.
void PrepareSectionReports(RunContext& ctx);

// The settings expanded again with the period the sessions cover ("@date"),
// once the total report has run.
void ExpandSettingsWithPeriod(RunContext& ctx);

// One report from the metrics in hand, in a scope that starts from the
// run-wide values and the section's Date (the report period). What the
// report and its template stored, and the template width, are the run-wide
// values afterwards, for the templates read later.
void RunReport(RunContext& ctx, ReportWriter writer);

// The metrics, then every report of the section (the total report first,
// then the settings expanded with its period) and its page.
void WriteSectionReports(RunContext& ctx);

// The system macros of a text from the whole run (its program name and
// the section's report period).
std::string ExpandSystemMacros(RunContext& ctx, std::string_view text, int context);

// A value every report sees, for the whole run (Version).
void SetRunMacro(RunContext& ctx, std::string_view name, std::string_view value);

}  // namespace qorva
