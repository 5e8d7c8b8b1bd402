// The total report: one line per session of the period, grouped by day, in
// the listing order of the metrics pass.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reports/report_run.h"
#include "core/text.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "platform/files.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/section_metrics.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// Protocol letters by the code in bits 4-6 of the session flags.
constexpr const char* kProtocolLetters = "-zZDJHhX";

// Sessions whose zone is zero or less have no usable address and show a blank; the binkp test
// comes next because it overrides the coded protocol. The result is a one-character view into a
// string constant, so it stays valid for good: code 3 gives "D".
std::string_view ProtocolLetter(const SessionRecord& s) {
  if (s.remote.zone <= 0) return " ";
  if ((s.flags & kBinkp) != 0) return "B";  // binkp names its own protocol
  return std::string_view(kProtocolLetters + SessionProtocol(s.flags), 1);
}

// Four speed values stand for a word instead of a number and must be caught before the default
// branch, which would print the raw code as digits.
ShortText SpeedText(int32_t speed) {
  switch (speed) {
    case kSpeedUnreadable: return ShortText("??? ");
    case kSpeedUnknown: return ShortText("n/a ");
    case kSpeedTcpIp: return ShortText("tcpip");
    case kSpeedBinkp: return ShortText("binkp");
    default: return ShortText().AppendInt(speed);
  }
}

// The shown texts of recently met addresses, so that a node's many
// sessions build its text once. The texts depend only on settings that stay
// the same while a report runs.
class AddressTexts {
 public:
  // The returned view points into the cache slot, so it holds only until another address falls on
  // the same slot and replaces its text.
  std::string_view Of(const ReportRun& ctx, const FtnAddress& address) {
    const uint64_t key = PackAddress(address);
    // The remainder by 256 keeps just the low byte, so the shifts fold all four 16-bit parts of
    // the key into it. Key 0x0002139C00640001 gives 01 ^ 64 ^ 9C ^ 02 = FB, slot 251.
    Entry& entry = entries_[(key ^ (key >> 16) ^ (key >> 32) ^ (key >> 48)) % entries_.size()];
    // Different addresses can share a slot, so the whole address is compared. The used flag keeps
    // a fresh slot from matching an address equal to the default one.
    if (!entry.used || !(entry.address == address)) {
      entry.text = AddressText(ctx, address, false, true);
      entry.address = address;
      entry.used = true;
    }
    return entry.text;
  }

 private:
  struct Entry {
    FtnAddress address{};
    std::string text;
    bool used = false;
  };
  std::array<Entry, 256> entries_;
};

class SessionPass {
 public:
  SessionPass(ReportRun& ctx, MacroScope& macros, const SectionMetrics& metrics)
      : ctx_(ctx), macros_(macros), settings_(ctx.config.settings), options_(settings_.total), metrics_(metrics) {}

  // Streams the store once, in the listing order the metrics pass found.
  void Run(TemplateRun& run, const std::string& bodyLine) {
    const int32_t count = ctx_.store.sessionCount;
    metrics_.listing.Walk(ctx_.store, [&](int32_t i) { ProgressStep(ctx_, 250, count, i); },
                          [&](const SessionRecord& session) { Session(run, bodyLine, session); });
  }

 private:
  void Session(TemplateRun& run, const std::string& bodyLine, const SessionRecord& s) {
    const bool masked = MatchMaskList(ctx_.config, s.remote, settings_.nodes);
    if (!SelectSession(ctx_.config, metrics_.period.Holds(s), masked, s).listed) return;
    const int64_t bytes = SaturatingAdd(s.received, s.sent);
    const int32_t duration = static_cast<int32_t>(static_cast<uint32_t>(s.endTime) - static_cast<uint32_t>(s.startTime));
    const int32_t timeBasis = settings_.filecps ? s.online : duration;
    const ShortText start = DateTimeForm(s.startTime);
    const int64_t day = SessionDay(s.startTime);
    if (!anyDay_ || day != day_) {
      anyDay_ = true;
      day_ = day;
      macros_.Store("Date", start);
      run.WriteExpanded(run.dividerLine);
    }
    StoreSessionVariables(s, start, bytes, duration, timeBasis);
    if (!bodyLine.empty()) run.WriteExpanded(bodyLine);
  }

  void StoreSessionVariables(const SessionRecord& s, const ShortText& start, int64_t bytes, int32_t duration,
                             int32_t timeBasis) {
    // The same condition as in ProtocolLetter, reversed: without a real zone the sizes are empty
    // and the speed is four blanks, the width CpsForm fills.
    const bool real = s.remote.zone >= 1;
    // With the protect option every session shows "*", whatever its flags say.
    const char protection = options_.protect ? '*' : SessionProtectionMark(s.flags);
    const char success = SuccessChar((s.flags & kSuccess) != 0);
    // The start text is "dd/mm hh:mm:ss", so eight characters from position 6 are the clock:
    // "11/12 03:15:20" gives "03:15:20".
    bTime_.Store(macros_, start.View().substr(6, 8));
    eTime_.Store(macros_, ClockTimeForm(s.endTime));
    isListed_.Store(macros_, (s.flags & kUnlisted) != 0 ? "U" : " ");
    isProtected_.Store(macros_, std::string_view(&protection, 1));
    direction_.Store(macros_, (s.flags & kIncoming) != 0 ? "i" : "o");
    protocol_.Store(macros_, ProtocolLetter(s));
    isExtFreq_.Store(macros_, (s.flags & kExtFreq) != 0 ? "f" : " ");
    isSuccess_.Store(macros_, std::string_view(&success, 1));
    address_.Store(macros_, addressTexts_.Of(ctx_, s.remote));
    online_.Store(macros_, SpacedClockDurationForm(duration));
    received_.Store(macros_, real ? SizeForm(ctx_.run, s.received, 0) : ShortText());
    sent_.Store(macros_, real ? SizeForm(ctx_.run, s.sent, 0) : ShortText());
    cps_.Store(macros_, real ? CpsForm(CappedAverageSpeed(bytes, timeBasis, RateKey(s.maxCps))) : ShortText("    "));
    speed_.Store(macros_, SpeedText(s.speed));
  }

  ReportRun& ctx_;
  MacroScope& macros_;
  const SectionSettings& settings_;
  const TotalOptions& options_;
  const SectionMetrics& metrics_;
  bool anyDay_ = false;  // a divider was written
  int64_t day_ = 0;      // the day number of the last divider
  AddressTexts addressTexts_;
  // The variables of the body line, stored for every session.
  BoundVariable bTime_{"BTime"};
  BoundVariable eTime_{"ETime"};
  BoundVariable isListed_{"IsListed"};
  BoundVariable isProtected_{"IsProtected"};
  BoundVariable direction_{"Direction"};
  BoundVariable protocol_{"Protocol"};
  BoundVariable isExtFreq_{"IsExtFreq"};
  BoundVariable isSuccess_{"IsSuccess"};
  BoundVariable address_{"Address"};
  BoundVariable online_{"Online"};
  BoundVariable received_{"Received"};
  BoundVariable sent_{"Sent"};
  BoundVariable cps_{"CPS"};
  BoundVariable speed_{"Speed"};
};

}  // namespace

void TotalReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Total);
  if (!path) return;
  MacroScope& macros = in.macros;
  const bool noSessions = in.metrics.noSessions;

  SessionPass pass(ctx, macros, in.metrics);
  TemplateCallbacks callbacks;
  // The progress line opens once the template is open, so that a missing
  // template is reported on a line of its own.
  callbacks.start = [&ctx](TemplateRun&) { ProgressOpen(ctx, ctx.catalogue.Text(41)); };
  callbacks.body = [&pass](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen == 0) pass.Run(run, bodyLine);
  };
  RunTemplate(ctx, macros, ReportLetter(ReportKind::Total), *path, callbacks);
  ProgressClose(ctx, !noSessions);
  if (noSessions) {
    // An empty list is not kept, nor posted.
    RemoveFile(*path);
    ctx.writtenReports.erase(*path);
  }
}

}  // namespace qorva
