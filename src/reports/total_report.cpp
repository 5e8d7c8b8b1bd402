// The total report: one line per session of the period, grouped by day. Its
// pass over the stored sessions also builds what the later reports read: the
// node summaries, the line-use table, the period length and the period texts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "platform/files.h"
#include "reports/line_use.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/system_macros.h"
#include "reports/template_engine.h"
#include "reports/text_forms.h"

namespace qorva {

namespace {

// Added to the period length when the last end lies before the first start
// (the period crossed the turn of the year): 366 days.
constexpr int32_t kYearSeconds = 31622400;

// Adds one to a count of a node summary; the count stops at its largest
// value instead of wrapping round.
void CountOne(int32_t& count) {
  if (count < INT32_MAX) ++count;
}

// Adds to a 32-bit time sum of a node summary; the sum stops at the ends of
// its range instead of wrapping round to the other sign.
void AddTime(int32_t& sum, int32_t seconds) {
  const int64_t total = static_cast<int64_t>(sum) + seconds;
  sum = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// The day of a time value, counted from 1970, reading the value as unsigned
// like the calendar does.
int64_t DayNumber(int32_t time) { return static_cast<uint32_t>(time) / 86400; }

// Protocol letters by the code in bits 4-6 of the session flags.
constexpr const char* kProtocolLetters = "-zZDJHhX";

// Summaries in ascending address order: zone, net, node, point as signed
// numbers.
struct AddressOrder {
  bool operator()(const FtnAddress& a, const FtnAddress& b) const { return CompareAddresses(a, b) < 0; }
};

// Counts of keys, by their rank in the final order, for the positions that
// the "Making " lines report: how many summaries preceded a new one when it
// was made.
class RankCounter {
 public:
  explicit RankCounter(std::size_t size) : tree_(size + 1, 0) {}
  void Add(std::size_t rank) {
    for (std::size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  int64_t Below(std::size_t rank) const {
    int64_t sum = 0;
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<int64_t> tree_;
};

// The node summaries being built. They are kept in memory by address while
// the sessions are read, so that finding or inserting one costs a logarithmic
// lookup, and written to the store in ascending address order at the end.
class SummaryBuilder {
 public:
  explicit SummaryBuilder(RunContext& ctx) : ctx_(ctx) {
    // Summaries already in the store (several total reports over one store)
    // go on being added to.
    NodeSummary summary;
    for (int32_t i = 0; i < ctx.logs.store.summaryCount; ++i) {
      ctx.logs.store.GetSummary(i, summary);
      summaries_.emplace(summary.address, summary);
    }
  }

  NodeSummary& Find(const FtnAddress& key) {
    auto [it, made] = summaries_.try_emplace(key);
    if (made) {
      it->second.address = key;
      made_.push_back(key);
    }
    return it->second;
  }

  // Writes the summaries back in address order and logs, at the debug
  // level, where each new one was put when it was made.
  void Finish() {
    PagedStore& store = ctx_.logs.store;
    int32_t index = 0;
    for (const auto& [key, summary] : summaries_) ctx_.logs.store.PutSummary(index++, summary);
    store.summaryCount = index;
    ctx_.logs.store.FlushKind(StoreKind::kSummaries);
    if (ctx_.selfLog.level >= 4 && !made_.empty()) LogMade();
  }

 private:
  void LogMade() {
    std::map<FtnAddress, std::size_t, AddressOrder> rank;
    for (const auto& entry : summaries_) rank.emplace(entry.first, rank.size());
    RankCounter counter(rank.size());
    std::vector<bool> isNew(rank.size(), false);
    for (const FtnAddress& key : made_) isNew[rank[key]] = true;
    for (std::size_t r = 0; r < isNew.size(); ++r) {
      if (!isNew[r]) counter.Add(r);  // summaries that were in the store before
    }
    for (const FtnAddress& key : made_) {
      const std::size_t r = rank[key];
      SelfLogWrite(ctx_, 4, "Making " + AddressText(ctx_, key, false, false) + " at pos " +
                                std::to_string(counter.Below(r)));
      counter.Add(r);
    }
  }

  RunContext& ctx_;
  std::map<FtnAddress, NodeSummary, AddressOrder> summaries_;
  std::vector<FtnAddress> made_;  // new summaries in the order they were made
};

// The line-use kind of a session: kinds 4, 5, 6, 3 are tested first, then
// the direction.
int LineKind(const SessionRecord& s, int64_t bytes) {
  if (s.remote.zone == kZoneExternal || s.remote.zone == kZoneSysop) return kLineExternal;
  if (s.remote.zone == kZoneHuman) return kLineHuman;
  if (IsEmptyAddress(s.remote)) return kLineNoAddress;
  if (s.speed == 0 && bytes == 0) return kLineNoConnect;
  return (s.flags & kIncoming) != 0 ? kLineIncoming : kLineOutgoing;
}

std::string_view ProtocolLetter(const SessionRecord& s) {
  if (s.remote.zone <= 0) return " ";
  if ((s.flags & kBinkp) != 0) return "B";  // binkp names its own protocol
  return std::string_view(kProtocolLetters + SessionProtocol(s.flags), 1);
}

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
  std::string_view Of(const RunContext& ctx, const FtnAddress& address) {
    const uint64_t key = PackAddress(address);
    Entry& entry = entries_[(key ^ (key >> 16) ^ (key >> 32) ^ (key >> 48)) % entries_.size()];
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
  SessionPass(RunContext& ctx, MacroScope& macros)
      : ctx_(ctx), macros_(macros), settings_(ctx.config.settings), options_(settings_.total), summaries_(ctx) {}

  void Run(TemplateRun& run, const std::string& bodyLine) {
    PagedStore& store = ctx_.logs.store;
    FindLateSessions();
    SessionRecord session;
    std::size_t nextLate = 0;      // in late_, by the place they are listed at
    std::size_t nextSkipped = 0;   // in lateIndexes_
    for (int32_t i = 0; i < store.sessionCount; ++i) {
      if (i == 0) ctx_.reports.noSessions = false;
      ProgressStep(ctx_, 250, store.sessionCount, i);
      while (nextLate < late_.size() && late_[nextLate].listedBefore == i) {
        ctx_.logs.store.GetSession(late_[nextLate++].index, session);
        Session(run, bodyLine, session);
      }
      if (nextSkipped < lateIndexes_.size() && lateIndexes_[nextSkipped] == i) {
        ++nextSkipped;  // listed already, under its own day
        continue;
      }
      ctx_.logs.store.GetSession(i, session);
      Session(run, bodyLine, session);
    }
  }

  // Ends the pass: the summaries go to the store, the period is fixed.
  void Finish() {
    summaries_.Finish();
    ReportsState& reports = ctx_.reports;
    if (!anyInPeriod_) {
      reports.periodLength = 0;  // no session in the period: the configured period stays
      return;
    }
    int32_t length = static_cast<int32_t>(static_cast<uint32_t>(lastEnd_) - static_cast<uint32_t>(firstStart_));
    if (length < 0) length += kYearSeconds;
    // Shares of the line use are of the period the report covers: the
    // configured one, cut to the part the logs cover.
    const SectionSettings& settings = ctx_.config.settings;
    const ScanCounters& scan = ctx_.logs.scan;
    // The sessions' own span when the logs' part is not known.
    int32_t from = earliestStart_;
    int32_t to = latestEnd_;
    if (scan.covered) {
      // A session over the period's end belongs to it whole.
      const int32_t periodFrom = std::max(std::min(settings.periodStart, earliestStart_), scan.coveredFrom);
      const int32_t periodTo = std::min(std::max(settings.periodEnd, latestEnd_), scan.coveredTo);
      if (periodFrom <= periodTo && periodFrom <= earliestStart_ && periodTo >= latestEnd_) {
        from = periodFrom;
        to = periodTo;
        length = to - from;
      }
    }
    FinishLineUse(reports.lineUse, from, to);
    reports.periodLength = length;
    reports.lastPeriodText = DateTimeText(lastEnd_);
  }

 private:
  // Sessions are stored as they ended: one over midnight follows the
  // sessions of the next day that ended before it. Such a late session
  // (started on an earlier day than sessions before it, and still on line
  // when their day began) is found first and listed, in the order the late
  // ones started, before the first session of that later day, so that every
  // day has one header with all of its sessions under it. A session of an
  // earlier day that ended before the later one began (the next section's
  // log in multiline mode) starts a new sequence of days instead.
  void FindLateSessions() {
    PagedStore& store = ctx_.logs.store;
    SessionRecord session;
    int64_t latestDay = INT64_MIN;
    int32_t firstOfLatestDay = 0;
    late_.clear();
    lateIndexes_.clear();
    for (int32_t i = 0; i < store.sessionCount; ++i) {
      ctx_.logs.store.GetSession(i, session);
      if (!SessionInPeriod(ctx_, session.startTime, session.endTime)) continue;
      const int64_t day = DayNumber(session.startTime);
      if (day < latestDay && DayNumber(session.endTime) >= latestDay) {
        late_.push_back({firstOfLatestDay, session.startTime, i});
        lateIndexes_.push_back(i);  // found in ascending order
      } else if (day != latestDay) {
        latestDay = day;
        firstOfLatestDay = i;
      }
    }
    // Times read as unsigned, like the calendar does.
    std::stable_sort(late_.begin(), late_.end(), [](const LateSession& a, const LateSession& b) {
      return a.listedBefore < b.listedBefore ||
             (a.listedBefore == b.listedBefore && static_cast<uint32_t>(a.start) < static_cast<uint32_t>(b.start));
    });
  }

  void Session(TemplateRun& run, const std::string& bodyLine, const SessionRecord& s) {
    const FtnAddress& remote = s.remote;
    const bool selected = MatchMaskList(ctx_.config, remote, settings_.nodes) || IsEmptyAddress(remote) ||
                          (remote.zone < 0 && !options_.hideexternals);
    if (!selected && settings_.graphic.fake) return;
    if (!SessionInPeriod(ctx_, s.startTime, s.endTime)) return;
    lastEnd_ = s.endTime;
    if (!anyInPeriod_) {
      anyInPeriod_ = true;
      firstStart_ = s.startTime;
      earliestStart_ = s.startTime;
      latestEnd_ = s.endTime;
    }
    earliestStart_ = std::min(earliestStart_, s.startTime);
    latestEnd_ = std::max(latestEnd_, s.endTime);
    const int64_t bytes = SaturatingAdd(s.received, s.sent);
    AddLineUse(ctx_.reports.lineUse, LineKind(s, bytes), s.startTime, s.endTime);
    if (!selected) return;
    if (options_.hideexternals && remote.zone < 0) return;
    const int32_t duration = static_cast<int32_t>(static_cast<uint32_t>(s.endTime) - static_cast<uint32_t>(s.startTime));
    const int32_t timeBasis = settings_.filecps ? s.online : duration;
    UpdateSummary(s, duration, timeBasis);
    if (options_.hidedetails && (IsEmptyAddress(remote) || (bytes == 0 && s.speed == 0))) return;

    const ShortText start = DateTimeForm(s.startTime);
    const int64_t day = DayNumber(s.startTime);
    if (dayText_.empty() || day != day_) {
      if (dayText_.empty()) ctx_.reports.firstPeriodText = start.View();
      dayText_ = start.View().substr(0, 5);
      day_ = day;
      macros_.Store("Date", start);
      run.WriteExpanded(run.dividerLine);
    }
    StoreSessionVariables(s, start, bytes, duration, timeBasis);
    if (!bodyLine.empty()) run.WriteExpanded(bodyLine);
  }

  void UpdateSummary(const SessionRecord& s, int32_t duration, int32_t timeBasis) {
    FtnAddress key = s.remote;
    if (key.zone <= 0) {  // all external runs share one summary, and so on
      if (key.net > 0) key.net = 0;
      if (key.node > 0) key.node = 0;
      if (key.point > 0) key.point = 0;
    }
    NodeSummary& node = summaries_.Find(key);
    const ReportSwitches& statistics = settings_.statistics;
    if (statistics.sysop && !s.sysop.empty()) node.sysop = s.sysop;
    if ((statistics.sysop || statistics.mailer) && !s.mailer.empty()) node.mailer = s.mailer;
    if (RateKey(s.minCps) < RateKey(node.minCps)) node.minCps = s.minCps;
    if (RateKey(s.maxCps) > RateKey(node.maxCps)) node.maxCps = s.maxCps;
    CountOne((s.flags & kIncoming) != 0 ? node.inCalls : node.outCalls);
    if (s.speed == 0 && s.remote.zone >= 1) return;  // a call without a connection
    if (s.remote.zone >= 1) {
      node.received = SaturatingAdd(node.received, s.received);
      node.sent = SaturatingAdd(node.sent, s.sent);
      // A session shorter than a second counts one second, so that the
      // node's average stays a rate its sessions reached.
      AddTime(node.online, std::max(timeBasis, 1));
    }
    CountOne(node.sessions);
    node.sessionFlags = static_cast<uint16_t>(node.sessionFlags | (s.flags & 7) | ((s.flags >> 7) & 8));
    AddTime(node.duration, duration);
  }

  void StoreSessionVariables(const SessionRecord& s, const ShortText& start, int64_t bytes, int32_t duration,
                             int32_t timeBasis) {
    const bool real = s.remote.zone >= 1;
    const char protection = options_.protect ? '*' : SessionProtectionMark(s.flags);
    const char success = SuccessChar((s.flags & kSuccess) != 0);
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

  RunContext& ctx_;
  MacroScope& macros_;
  const SectionSettings& settings_;
  const TotalOptions& options_;
  SummaryBuilder summaries_;
  std::string dayText_;      // "dd/mm" of the last day a divider was written for
  int64_t day_ = 0;          // its day number
  struct LateSession {
    int32_t listedBefore;  // index of the session it is listed before
    int32_t start;
    int32_t index;
  };
  std::vector<LateSession> late_;     // by the place they are listed at, then start
  std::vector<int32_t> lateIndexes_;  // their indexes, ascending
  bool anyInPeriod_ = false;
  int32_t firstStart_ = 0;
  int32_t lastEnd_ = 0;
  int32_t earliestStart_ = 0;
  int32_t latestEnd_ = 0;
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

// Every setting text of the section, for the second expansion of the system
// macros once the report period is known.
std::vector<std::string*> SettingTexts(SectionSettings& s) {
  return {&s.language, &s.dirlist,   &s.selflog,  &s.log,      &s.disk,       &s.nodes,
          &s.period,   &s.area,      &s.areapath, &s.frompkt,  &s.frommsgid,  &s.topkt,
          &s.filelist, &s.aliases,   &s.address,  &s.output,   &s.charset,    &s.zerocounter,
          &s.ignorefiles, &s.cutlog, &s.backupdir, &s.templates, &s.from,     &s.to,
          &s.subj,     &s.origin,    &s.postfiles, &s.tearline, &s.flag,      &s.twitinfo,
          &s.tHist};
}

}  // namespace

void TotalReport(RunContext& ctx) {
  const std::optional<std::string> path = BeginReport(ctx, ReportKind::Total);
  if (!path) return;
  MacroScope macros(ctx.reports.runMacros, ctx.diagnostics);
  SectionSettings& settings = ctx.config.settings;
  ReportsState& reports = ctx.reports;
  // The configured period until the sessions show the real one.
  reports.firstPeriodText = settings.periodStartDate + " " + settings.periodStartTime;
  reports.lastPeriodText = settings.periodEndDate + " " + settings.periodEndTime;
  ClearLineUse(reports.lineUse, settings.graphic.wide ? 3 : 2);
  reports.noSessions = true;

  SessionPass pass(ctx, macros);
  TemplateCallbacks callbacks;
  // The progress line opens once the template is open, so that a missing
  // template is reported on a line of its own.
  callbacks.start = [&ctx](TemplateRun&) { ProgressOpen(ctx, ctx.catalogue.Text(41)); };
  callbacks.body = [&pass](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen == 0) pass.Run(run, bodyLine);
  };
  RunTemplate(ctx, macros, ReportLetter(ReportKind::Total), *path, callbacks);
  pass.Finish();

  for (std::string* text : SettingTexts(settings)) *text = ExpandSystemMacros(ctx, *text, 2);
  ProgressClose(ctx, !reports.noSessions);
  if (reports.noSessions) {
    ++ctx.run.discardedSections;
    RemoveFile(*path);
  }
}

}  // namespace qorva
