// The summary report: one line per remote node of the period, in ascending
// address order, with totals over the listed nodes. While it walks the node
// summaries it fills the cps table and the four top lists for the cps report.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/run_context.h"
#include "logs/paged_store.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "reports/text_forms.h"
#include "reports/top_lists.h"

namespace qorva {

namespace {

constexpr uint16_t kNoMinCps = 65535;
const char* const kNoTime = "-------";
const char* const kNoCps = "    ";

struct SummaryTotals {
  int64_t inCalls = 0;
  int64_t outCalls = 0;
  int64_t sessions = 0;
  int64_t stations = 0;
  int64_t duration = 0;
  int64_t online = 0;
  int64_t received = 0;
  int64_t sent = 0;
  uint16_t lowestMin = kNoMinCps;
  uint16_t highestMax = 0;
};

class SummaryPass {
 public:
  explicit SummaryPass(RunContext& ctx) : ctx_(ctx), options_(ctx.config.settings.summary) {}

  void Run(TemplateRun& run, const std::string& bodyLine) {
    PagedStore& store = ctx_.logs.store;
    NodeSummary node;
    for (int32_t i = 0; i < store.summaryCount; ++i) {
      GetSummary(ctx_, i, node);
      Node(run, bodyLine, node);
    }
    StoreTotals();
  }

 private:
  void Node(TemplateRun& run, const std::string& bodyLine, const NodeSummary& node) {
    const FtnAddress& address = node.address;
    const bool selected = MatchMaskList(ctx_.config, address, ctx_.config.settings.nodes) ||
                          IsEmptyAddress(address) || address.zone < 0;
    if (!selected) return;
    const int64_t bytes = node.received + node.sent;
    // Cut toward zero and kept in 32 bits; the lists take its low 16 bits.
    const int32_t average = static_cast<int32_t>(bytes / (node.online > 0 ? node.online : 1));
    const uint16_t average16 = static_cast<uint16_t>(average);
    const uint16_t maxCps = static_cast<uint16_t>(node.maxCps);
    const uint16_t minCps = static_cast<uint16_t>(node.minCps);
    ReportsState& reports = ctx_.reports;

    if (address.zone >= 1 && bytes > 0) {
      if (average >= 1) {
        InsertTopHighest(reports.topAvgMax, address, average16);
        InsertTopLowest(reports.topAvgMin, address, average16);
      }
      if (maxCps != 0) InsertTopHighest(reports.topMax, address, maxCps);
      if (minCps != kNoMinCps) InsertTopLowest(reports.topMin, address, minCps);
    }

    if (options_.hidefailures && address.zone == 0) return;
    if (options_.hideexternals && address.zone < 0) return;

    // A node without any speed gets no entry in the cps table.
    if (address.zone >= 1 && (average16 != 0 || maxCps != 0 || minCps != kNoMinCps)) {
      reports.cpsTable.push_back(CpsTableEntry{address.zone, address.net, address.node, address.point,
                                               static_cast<int16_t>(average16), maxCps, minCps});
    }
    ++totals_.stations;

    const int sessions = node.sessionWord >> 4;
    StoreVariable(ctx_, "IsProtected", ProtectionMark(node));
    StoreVariable(ctx_, "IsSuccess", node.duration == 0 ? std::string(" ")
                                                        : SuccessMark((node.sessionWord & kSuccess) != 0));
    StoreVariable(ctx_, "InCalls", std::to_string(node.inCalls));
    StoreVariable(ctx_, "OutCalls", std::to_string(node.outCalls));
    StoreVariable(ctx_, "Sessions", std::to_string(sessions));
    StoreVariable(ctx_, "Address", AddressText(ctx_, address, false, true));
    StoreVariable(ctx_, "Online", node.duration > 0 ? DurationText(node.duration) : kNoTime);
    const bool measured = address.zone >= 1 && node.duration > 0;
    StoreVariable(ctx_, "MinCPS", measured ? CpsText(minCps) : kNoCps);
    StoreVariable(ctx_, "MaxCPS", measured ? CpsText(maxCps) : kNoCps);
    StoreVariable(ctx_, "AvgCPS", measured ? CpsText(static_cast<uint32_t>(average)) : kNoCps);
    StoreVariable(ctx_, "Received", measured ? SizeText(ctx_.run, node.received, 0) : std::string());
    StoreVariable(ctx_, "Sent", measured ? SizeText(ctx_.run, node.sent, 0) : std::string());
    if (!bodyLine.empty()) run.WriteExpanded(bodyLine);

    if (minCps < totals_.lowestMin) totals_.lowestMin = minCps;
    if (maxCps > totals_.highestMax) totals_.highestMax = maxCps;
    totals_.inCalls += node.inCalls;
    totals_.outCalls += node.outCalls;
    totals_.sessions += sessions;
    totals_.duration += node.duration;
    totals_.online += node.online;
    totals_.received += node.received;
    totals_.sent += node.sent;
  }

  std::string ProtectionMark(const NodeSummary& node) const {
    if (options_.protect) return "*";
    if (node.address.zone == 0) return " ";
    return std::string(1, SessionProtectionMark(node.sessionWord));
  }

  void StoreTotals() {
    StoreVariable(ctx_, "TInCalls", std::to_string(totals_.inCalls));
    StoreVariable(ctx_, "TOutCalls", std::to_string(totals_.outCalls));
    StoreVariable(ctx_, "TSessions", std::to_string(totals_.sessions));
    StoreVariable(ctx_, "TStations", std::to_string(totals_.stations));
    StoreVariable(ctx_, "TOnline", totals_.duration > 0 ? DurationText(totals_.duration) : kNoTime);
    StoreVariable(ctx_, "TReceived", SizeText(ctx_.run, totals_.received, 0));
    StoreVariable(ctx_, "TSent", SizeText(ctx_.run, totals_.sent, 0));
    StoreVariable(ctx_, "TMinCPS", totals_.lowestMin == kNoMinCps ? "   -" : CpsText(totals_.lowestMin));
    StoreVariable(ctx_, "TMaxCPS", totals_.highestMax == 0 ? "   -" : CpsText(totals_.highestMax));
    // Rounded, unlike the per-node average, which is cut.
    const double average = std::round(static_cast<double>(totals_.received + totals_.sent) /
                                      static_cast<double>(totals_.online > 0 ? totals_.online : 1));
    StoreVariable(ctx_, "TAvgCPS", CpsText(average >= 4294967295.0 ? 4294967295u
                                                                    : static_cast<uint32_t>(average)));
    ctx_.reports.summaryDuration = static_cast<int32_t>(totals_.duration);
  }

  RunContext& ctx_;
  const SummaryOptions& options_;
  SummaryTotals totals_;
};

}  // namespace

void SummaryReport(RunContext& ctx) {
  const std::optional<std::string> path = BeginReport(ctx, ReportKind::Summary);
  if (!path) return;
  ReportsState& reports = ctx.reports;
  StoreVariable(ctx, "Date", PeriodRangeText(reports.firstPeriodText, reports.lastPeriodText));
  reports.cpsTable.clear();
  reports.topAvgMax = reports.topAvgMin = reports.topMax = reports.topMin = TopList{};
  reports.summaryDuration = 0;

  SummaryPass pass(ctx);
  TemplateCallbacks callbacks;
  callbacks.body = [&pass](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen == 0) pass.Run(run, bodyLine);
  };
  RunTemplate(ctx, ReportLetter(ReportKind::Summary), *path, callbacks);
  // Index of the last entry, 65535 when the table is empty.
  reports.cpsTableCounter = static_cast<uint16_t>(reports.cpsTable.size() - 1);
}

}  // namespace qorva
