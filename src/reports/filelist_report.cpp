// The filelist report: the files sent and received in the period, node by
// node and day by day. Packets, bundles, tickets and other files can be
// summed into one line per kind instead of being listed. It reads each
// node's file records back from the store and drops them after reading.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "reports/report_run.h"
#include "core/fixed_texts.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "core/wild_match.h"
#include "platform/files.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// The kinds that can be summed, in the order their lines are written.
enum SumKind { kPackets = 0, kBundles = 1, kTickets = 2, kFiles = 3, kNoSum = 4 };
constexpr int kSumKinds = 4;
// Catalogue entry of the first kind's line name; the others follow.
constexpr int kFirstKindName = 77;
constexpr int kFailedTransfer = 76;
constexpr int kProgressMessage = 75;

constexpr std::array<std::string_view, 3> kPacketMasks = {"*.pk?", "*.?ut", "*.xma"};
constexpr std::array<std::string_view, 7> kBundleMasks = {"*.mo?", "*.tu?", "*.we?", "*.th?",
                                                          "*.fr?", "*.sa?", "*.su?"};

// File names are matched without regard to ASCII case, as file systems of
// FidoNet systems treat them; the masks are lower-cased with the name.
template <std::size_t N>
bool MatchesAny(const std::array<std::string_view, N>& masks, std::string_view lowerName) {
  for (std::string_view mask : masks) {
    if (WildMatch(mask, lowerName)) return true;
  }
  return false;
}

class FilelistPass {
 public:
  FilelistPass(ReportRun& ctx, MacroScope& macros)
      : ctx_(ctx), macros_(macros), options_(ctx.config.settings.filelistOptions),
        failedCps_(AlignLeft(ctx.catalogue.Text(kFailedTransfer), 4)) {
    for (int kind = 0; kind < kSumKinds; ++kind) {
      kindNames_[static_cast<std::size_t>(kind)] = AlignCenter(ctx.catalogue.Text(kFirstKindName + kind), 12);
    }
    std::string mask = Trim(ctx.config.settings.filelist);
    if (!mask.empty() && (mask[0] == '!' || mask[0] == '~')) {
      negated_ = true;
      mask.erase(0, 1);
    }
    hasMask_ = !mask.empty() || negated_;
    listMask_ = LowerCase(mask);
  }

  void Run(TemplateRun& run, const std::string& bodyLine) {
    const std::vector<FtnAddress>& nodes = ctx_.store.fileNodeIndex;
    const auto count = static_cast<int64_t>(nodes.size());
    for (int64_t i = 0; i < count; ++i) {
      day_.clear();
      date_.Store(macros_, "");
      ProgressStep(ctx_, 10, count, i);
      Node(run, bodyLine, nodes[static_cast<std::size_t>(i)]);
    }
  }

 private:
  void Node(TemplateRun& run, const std::string& bodyLine, const FtnAddress& address) {
    const bool shown = MatchMaskList(ctx_.config, address, ctx_.config.settings.nodes);
    addressText_ = AddressText(ctx_, address, false, true);
    macros_.Store("Address", addressText_);
    if (!ctx_.store.HasFileRecords(address)) return;
    // Each node starts from empty sums, so a node without records writes
    // nothing.
    ClearDay();
    if (shown) {
      ctx_.store.ForEachFileRecord(address, [&](const FileRecord& record) { File(run, bodyLine, record); });
    }
    ctx_.store.DropFileRecords(address);
    if (shown) {
      WriteSumLines(run, bodyLine);
    } else {
      ClearDay();
    }
  }

  void ClearDay() {
    sizes_.fill(0);
    seconds_.fill(0);
    addressShown_ = false;
  }

  void File(TemplateRun& run, const std::string& bodyLine, const FileRecord& file) {
    const int32_t seconds =
        static_cast<int32_t>(static_cast<uint32_t>(file.endTime) - static_cast<uint32_t>(file.startTime));
    const ShortText start = DateTimeForm(file.startTime);
    const std::string_view day = start.View().substr(0, 5);
    if (day != day_) {
      if (!day_.empty()) WriteSumLines(run, bodyLine);
      day_.assign(day);
      date_.Store(macros_, day);
      ClearDay();
    }
    const SumKind kind = KindOf(file.name);
    if (kind != kNoSum) {
      if (file.size >= 0) sizes_[kind] = SaturatingAdd(sizes_[kind], file.size);
      seconds_[kind] += seconds;
      return;
    }
    if (options_.hideskipped && file.bytes < 0) return;
    if (!addressShown_) run.WriteExpanded(run.dividerLine);

    oneAddress_.Store(macros_, addressShown_ ? std::string_view() : std::string_view(addressText_));
    bTime_.Store(macros_, start.View().substr(6, 8));
    eTime_.Store(macros_, ClockTimeForm(file.endTime));
    dash_.Store(macros_, "-");
    direction_.Store(macros_, file.inbound == 1 ? "i" : "o");
    online_.Store(macros_, ClockDurationForm(seconds));
    name_.Store(macros_, file.name);
    outcome_.Store(macros_, FileEndName(file.outcome));
    size_.Store(macros_, SizeFormOrNone(ctx_.run, file.size));
    if (file.bytes < 0) {
      cps_.Store(macros_, failedCps_);
    } else {
      cps_.Store(macros_, CpsForm(AverageSpeed(file.bytes, seconds)));
    }
    run.WriteExpanded(bodyLine);
    addressShown_ = true;
  }

  SumKind KindOf(const std::string& name) const {
    ShortText lowered;
    for (char c : std::string_view(name).substr(0, ShortText::kCapacity)) lowered.Append(LowerChar(c));
    const std::string_view lower = lowered;
    if (options_.sizepkt && MatchesAny(kPacketMasks, lower)) return kPackets;
    if (options_.sizetic && WildMatch("*.tic", lower)) return kTickets;
    if (options_.sizearc && MatchesAny(kBundleMasks, lower)) return kBundles;
    if (options_.sizefiles || !Selected(lower) || WildMatch("*.req", lower)) return kFiles;
    return kNoSum;
  }

  // Whether the `filelist` mask lets a file be listed on its own line.
  bool Selected(std::string_view lowerName) const {
    if (!hasMask_) return false;
    return WildMatch(listMask_, lowerName) != negated_;
  }

  void WriteSumLines(TemplateRun& run, const std::string& bodyLine) {
    if (options_.hidepkt) sizes_[kPackets] = 0;
    if (options_.hidearc) sizes_[kBundles] = 0;
    if (options_.hidetic) sizes_[kTickets] = 0;
    if (options_.hidefiles) sizes_[kFiles] = 0;
    if (sizes_[kPackets] == 0 && sizes_[kBundles] == 0 && sizes_[kTickets] == 0 && sizes_[kFiles] == 0) return;
    if (!addressShown_) {
      run.WriteExpanded(run.dividerLine);
      oneAddress_.Store(macros_, addressText_);
    } else {
      oneAddress_.Store(macros_, "");
    }
    for (int kind = 0; kind < kSumKinds; ++kind) {
      if (sizes_[kind] == 0) continue;
      bTime_.Store(macros_, "");
      eTime_.Store(macros_, "");
      dash_.Store(macros_, " ");
      direction_.Store(macros_, " ");
      outcome_.Store(macros_, "");
      online_.Store(macros_, ClockDurationForm(seconds_[kind]));
      name_.Store(macros_, kindNames_[static_cast<std::size_t>(kind)]);
      size_.Store(macros_, SizeFormOrNone(ctx_.run, sizes_[kind]));
      // The 64-bit sums can give a speed beyond 32 bits (large files logged
      // with no transfer time): it is capped rather than wrapped around.
      cps_.Store(macros_, CpsForm(AverageSpeed(sizes_[kind], seconds_[kind])));
      run.WriteExpanded(bodyLine);
      oneAddress_.Store(macros_, "");
    }
  }

  ReportRun& ctx_;
  MacroScope& macros_;
  const FilelistOptions& options_;
  // The fixed texts of the lines, aligned once for the report.
  const std::string failedCps_;
  std::array<std::string, kSumKinds> kindNames_;
  std::string listMask_;  // lower-cased, without its "!" or "~"
  bool hasMask_ = false;
  bool negated_ = false;
  std::string addressText_;
  std::string day_;  // "dd/mm" of the day being listed for the node
  std::array<int64_t, kSumKinds> sizes_{};  // 64-bit: a day of large files passes 2 GB
  std::array<int64_t, kSumKinds> seconds_{};
  bool addressShown_ = false;
  // The variables of the body line, stored for every file.
  BoundVariable oneAddress_{"OneAddress"};
  BoundVariable bTime_{"BTime"};
  BoundVariable eTime_{"ETime"};
  BoundVariable dash_{"Dash"};
  BoundVariable direction_{"Direction"};
  BoundVariable online_{"Online"};
  BoundVariable name_{"Name"};
  BoundVariable size_{"Size"};
  BoundVariable cps_{"CPS"};
  BoundVariable date_{"Date"};
  BoundVariable outcome_{"Outcome"};
};

}  // namespace

void FilelistReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Filelist);
  if (!path) return;
  MacroScope& macros = in.macros;

  FilelistPass pass(ctx, macros);
  const std::size_t nodes = ctx.store.fileNodeIndex.size();
  TemplateCallbacks callbacks;
  // The progress line opens once the template is open, so that a missing
  // template is reported on a line of its own.
  callbacks.start = [&ctx](TemplateRun&) { ProgressOpen(ctx, ctx.catalogue.Text(kProgressMessage)); };
  callbacks.body = [&pass, nodes](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen == 0 && nodes > 0) pass.Run(run, bodyLine);
  };
  RunTemplate(ctx, macros, ReportLetter(ReportKind::Filelist), *path, callbacks);
  ProgressClose(ctx, nodes > 0);
}

}  // namespace qorva
