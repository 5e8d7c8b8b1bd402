// The summary report: one line per remote node of the period, in ascending
// address order, with totals over the listed nodes.
#include <cmath>
#include <cstdint>
#include <string>

#include "reports/report_run.h"
#include "core/text.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"
#include "reports/section_metrics.h"

namespace qorva {

namespace {

// Stands in the Online and TOnline columns when the seconds to show are zero or negative.
const char* const kNoTime = "-------";
const char* const kNoCps = "    ";
// Catalogue entries of the word for systems after a count: one, a few, many.
constexpr int kSystemWords = 91;

// Sums over the nodes that pass the filters. lowestMin starts at kNoSpeed and highestMax at 0, so
// the first real speed replaces them.
struct SummaryTotals {
  int64_t inCalls = 0;
  int64_t outCalls = 0;
  int64_t sessions = 0;
  int64_t stations = 0;
  int64_t duration = 0;
  int64_t shownOnline = 0;  // the sum of the nodes' Online
  // Divisor of the overall average. It is kept apart from shownOnline, which feeds only the
  // printed TOnline.
  int64_t online = 0;
  int64_t received = 0;
  int64_t sent = 0;
  uint32_t lowestMin = kNoSpeed;
  uint32_t highestMax = 0;
};

// Holds references only, so the run, scope and metrics must outlive it. The totals are not reset,
// so one object serves one pass.
class SummaryPass {
 public:
  SummaryPass(ReportRun& ctx, MacroScope& macros, const SectionMetrics& metrics)
      : ctx_(ctx), macros_(macros), metrics_(metrics), options_(ctx.config.settings.summary) {}

  // Rows come first and totals last, so the T macros are ready for "%print" lines that follow the
  // body.
  void Run(TemplateRun& run, const std::string& bodyLine) {
    for (const NodeSummary& node : metrics_.nodes) Node(run, bodyLine, node);
    StoreTotals();
  }

 private:
  void Node(TemplateRun& run, const std::string& bodyLine, const NodeSummary& node) {
    const FtnAddress& address = node.address;
    // Both filters come before any counting, so a skipped node adds nothing to the totals.
    if (!SummaryTakes(ctx_.config, address) || !SummaryLists(options_, address)) return;
    const NodeSpeeds speeds = SpeedsOf(node);
    const int64_t bytes = speeds.bytes;
    const uint32_t maxCps = speeds.max;
    const uint32_t average = speeds.average;
    const uint32_t minCps = speeds.min;
    ++totals_.stations;

    // A session shorter than a second has a duration of 0 but may have
    // moved bytes: such a node shows its traffic, speeds and success mark.
    const bool measured = address.zone >= 1 && (node.duration > 0 || bytes > 0);
    // Differs from `measured` only in zone 0: with a duration of 60 such a node gets a success
    // mark but blank speeds and sizes. In zone 2, a duration of 0 with 500 bytes makes both true.
    const bool active = node.duration > 0 || (address.zone >= 1 && bytes > 0);
    // Each node overwrites the same macro names, so every one must be stored on every pass, blanks
    // included, or the row would show the previous node's value.
    macros_.Store("IsProtected", ProtectionMark(node));
    macros_.Store("IsSuccess", active ? SuccessMark((node.sessionFlags & kSuccess) != 0) : std::string(" "));
    macros_.Store("InCalls", CountText(node.inCalls));
    macros_.Store("OutCalls", CountText(node.outCalls));
    macros_.Store("Sessions", CountText(node.sessions));
    macros_.Store("Address", AddressText(ctx_, address, false, true));
    const int32_t shown = ShownOnline(node);
    macros_.Store("Online", shown > 0 ? ShortDurationText(shown) : kNoTime);
    macros_.Store("MinCPS", measured ? CpsText(minCps) : kNoCps);
    macros_.Store("MaxCPS", measured ? CpsText(maxCps) : kNoCps);
    macros_.Store("AvgCPS", measured ? CpsText(average) : kNoCps);
    macros_.Store("Received", measured ? SizeText(ctx_.run, node.received, 0) : std::string());
    macros_.Store("Sent", measured ? SizeText(ctx_.run, node.sent, 0) : std::string());
    // An empty body line prints no row, but the node still enters the totals below.
    if (!bodyLine.empty()) run.WriteExpanded(bodyLine);

    if (minCps < totals_.lowestMin) totals_.lowestMin = minCps;
    if (maxCps > totals_.highestMax) totals_.highestMax = maxCps;
    totals_.inCalls += node.inCalls;
    totals_.outCalls += node.outCalls;
    totals_.sessions += node.sessions;
    totals_.duration += node.duration;
    totals_.shownOnline += shown;
    totals_.online += node.online;
    totals_.received = SaturatingAdd(totals_.received, node.received);
    totals_.sent = SaturatingAdd(totals_.sent, node.sent);
  }

  // The `protect` option puts "*" on every listed node, even in zone 0; otherwise zone 0 stays
  // blank and the session flags decide.
  std::string ProtectionMark(const NodeSummary& node) const {
    if (options_.protect) return "*";
    if (node.address.zone == 0) return " ";
    return std::string(1, SessionProtectionMark(node.sessionFlags));
  }

  void StoreTotals() {
    macros_.Store("TInCalls", CountText(totals_.inCalls));
    macros_.Store("TOutCalls", CountText(totals_.outCalls));
    macros_.Store("TSessions", CountText(totals_.sessions));
    macros_.Store("TStations", CountText(totals_.stations));
    macros_.Store("TStationsWord", CountWord(ctx_.catalogue, totals_.stations, kSystemWords));
    macros_.Store("TOnline", totals_.shownOnline > 0 ? ShortDurationText(totals_.shownOnline) : kNoTime);
    macros_.Store("TReceived", SizeText(ctx_.run, totals_.received, 0));
    macros_.Store("TSent", SizeText(ctx_.run, totals_.sent, 0));
    macros_.Store("TMinCPS", CpsText(totals_.lowestMin));
    macros_.Store("TMaxCPS", CpsText(totals_.highestMax));
    // Rounded, unlike the per-node average, which is cut. Damaged records
    // can make the sums negative: such an average shows as none.
    double average = std::round((static_cast<double>(totals_.received) + static_cast<double>(totals_.sent)) /
                                static_cast<double>(totals_.online > 0 ? totals_.online : 1));
    // With no online time the divisor is 1, so 5000 bytes would give 5000 cps; if the highest
    // maximum is 1200, 1200 is shown. A maximum of 0 sets no cap.
    if (totals_.highestMax != 0 && average > static_cast<double>(totals_.highestMax)) {
      average = static_cast<double>(totals_.highestMax);
    }
    // The negated test also sends NaN to 0. The upper bound keeps the cast within uint32_t and the
    // result distinct from kNoSpeed.
    macros_.Store("TAvgCPS", CpsText(!(average > 0) ? 0
                                           : average >= static_cast<double>(kNoSpeed) ? kNoSpeed - 1
                                                                                      : static_cast<uint32_t>(average)));
  }

  ReportRun& ctx_;
  MacroScope& macros_;
  const SectionMetrics& metrics_;
  const SummaryOptions& options_;
  SummaryTotals totals_;
};

}  // namespace

void SummaryReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Summary);
  if (!path) return;
  SummaryPass pass(ctx, in.macros, in.metrics);
  TemplateCallbacks callbacks;
  // The callback holds `pass` by reference, which works because RunTemplate calls it before this
  // function returns.
  callbacks.body = [&pass](TemplateRun& run, const std::string& bodyLine) {
    // bodyLinesSeen excludes the current line, so only the first "%body" line drives the pass; a
    // second run would repeat the rows and double the totals.
    if (run.bodyLinesSeen == 0) pass.Run(run, bodyLine);
  };
  RunTemplate(ctx, in.macros, ReportLetter(ReportKind::Summary), *path, callbacks);
}

}  // namespace qorva
