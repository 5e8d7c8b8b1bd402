// The metrics pass: one walk over the stored sessions in the order the
// total report lists them, building the node summaries, the line use and
// the period, then the cps table and the top lists from the summaries.
#include "reports/section_metrics.h"

#include <algorithm>
#include <map>

#include "reports/report_run.h"
#include "config/address.h"
#include "core/self_log.h"
#include "reports/report_columns.h"
#include "core/text_forms.h"
#include "reports/report_frame.h"
#include "reports/top_lists.h"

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

// The node summaries being built, kept by address while the sessions are
// read, so that finding or inserting one costs a logarithmic lookup. The
// sessions are read in stored order; what depends on the listing order (the
// sysop and mailer a node shows are those of its last session listed, the
// order the summaries were made in) goes by the sessions' listing keys.
struct SummaryEntry {
  NodeSummary summary;
  ListingKey first;                     // its first session listed
  ListingKey sysopFrom, mailerFrom;     // the sessions its sysop and mailer came from
  bool sysopSet = false, mailerSet = false;
};

class SummaryBuilder {
 public:
  SummaryEntry& Find(const FtnAddress& key, const ListingKey& at) {
    auto [it, made] = summaries_.try_emplace(key);
    SummaryEntry& entry = it->second;
    if (made) {
      entry.summary.address = key;
      entry.first = at;
    } else if (at < entry.first) {
      entry.first = at;
    }
    return entry;
  }

  // The summaries in address order; at the debug level the self-log tells
  // where each was put when it was made.
  std::vector<NodeSummary> Finish(ReportRun& ctx) {
    if (ctx.diagnostics.Noting(4) && !summaries_.empty()) LogMade(ctx);
    std::vector<NodeSummary> nodes;
    nodes.reserve(summaries_.size());
    for (auto& entry : summaries_) nodes.push_back(std::move(entry.second.summary));
    return nodes;
  }

 private:
  void LogMade(ReportRun& ctx) const {
    std::map<FtnAddress, std::size_t, AddressOrder> rank;
    std::vector<std::pair<ListingKey, FtnAddress>> made;  // in the order they were made
    for (const auto& entry : summaries_) {
      rank.emplace(entry.first, rank.size());
      made.emplace_back(entry.second.first, entry.first);
    }
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RankCounter counter(rank.size());
    for (const auto& entry : made) {
      const std::size_t r = rank[entry.second];
      ctx.diagnostics.Note(4, "Making " + AddressText(ctx, entry.second, false, false) + " at pos " +
                               std::to_string(counter.Below(r)));
      counter.Add(r);
    }
  }

  std::map<FtnAddress, SummaryEntry, AddressOrder> summaries_;
};

// Takes a text of the session listed at `at` unless one listed later gave
// the node's already.
void KeepLatest(std::string& text, ListingKey& from, bool& set, const std::string& value, const ListingKey& at) {
  if (set && at < from) return;
  text = value;
  from = at;
  set = true;
}

void UpdateSummary(SummaryEntry& entry, const ListingKey& at, const SessionRecord& s, const SectionSettings& settings,
                   int32_t duration, int32_t timeBasis) {
  NodeSummary& node = entry.summary;
  const ReportSwitches& statistics = settings.statistics;
  if (statistics.sysop && !s.sysop.empty()) KeepLatest(node.sysop, entry.sysopFrom, entry.sysopSet, s.sysop, at);
  if ((statistics.sysop || statistics.mailer) && !s.mailer.empty()) {
    KeepLatest(node.mailer, entry.mailerFrom, entry.mailerSet, s.mailer, at);
  }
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

// The summary a session counts in: all external runs share one, and so on.
FtnAddress SummaryKey(FtnAddress key) {
  if (key.zone <= 0) {
    if (key.net > 0) key.net = 0;
    if (key.node > 0) key.node = 0;
    if (key.point > 0) key.point = 0;
  }
  return key;
}

}  // namespace

ListingKey ListingOrder::Note(int32_t i, int32_t start, int32_t end) {
  const int64_t day = SessionDay(start);
  if (day < latestDay_ && SessionDay(end) >= latestDay_) {
    late_.push_back({firstOfLatestDay_, start, i});
    lateIndexes_.push_back(i);  // noted in ascending order
    return {firstOfLatestDay_, 0, static_cast<uint32_t>(start), i};
  }
  if (day != latestDay_) {
    latestDay_ = day;
    firstOfLatestDay_ = i;
  }
  return {i, 1, 0, i};
}

void ListingOrder::Finish() {
  // Times read as unsigned, like the calendar does.
  std::stable_sort(late_.begin(), late_.end(), [](const LateSession& a, const LateSession& b) {
    return a.listedBefore < b.listedBefore ||
           (a.listedBefore == b.listedBefore && static_cast<uint32_t>(a.start) < static_cast<uint32_t>(b.start));
  });
}

ReportPeriod MakeReportPeriod(const PagedStore& store, const SectionSettings& settings) {
  ReportPeriod period;
  period.retest = store.storedPeriodsMixed || store.storedPeriodStart != settings.periodStart ||
                  store.storedPeriodEnd != settings.periodEnd;
  period.keys = MakePeriodKeys(settings.periodStart, settings.periodEnd);
  return period;
}

SessionSelection SelectSession(const ConfigState& config, bool inPeriod, bool masked, const SessionRecord& s) {
  const SectionSettings& settings = config.settings;
  const TotalOptions& options = settings.total;
  const FtnAddress& remote = s.remote;
  SessionSelection result;
  result.selected = masked || IsEmptyAddress(remote) || (remote.zone < 0 && !options.hideexternals);
  if (!result.selected && settings.graphic.fake) return result;
  if (!inPeriod) return result;
  result.counted = true;
  if (!result.selected) return result;
  if (options.hideexternals && remote.zone < 0) return result;
  result.summed = true;
  const int64_t bytes = SaturatingAdd(s.received, s.sent);
  result.listed = !(options.hidedetails && (IsEmptyAddress(remote) || (bytes == 0 && s.speed == 0)));
  return result;
}

// The line-use kind of a session: kinds 4, 5, 6, 3 are tested first, then
// the direction.
int LineKind(const SessionRecord& s, int64_t bytes) {
  if (s.remote.zone == kZoneExternal || s.remote.zone == kZoneSysop) return kLineExternal;
  if (s.remote.zone == kZoneHuman) return kLineHuman;
  if (IsEmptyAddress(s.remote)) return kLineNoAddress;
  if (s.speed == 0 && bytes == 0) return kLineNoConnect;
  return (s.flags & kIncoming) != 0 ? kLineIncoming : kLineOutgoing;
}

SectionMetrics BuildMetrics(ReportRun& ctx) {
  const SectionSettings& settings = ctx.config.settings;
  PagedStore& store = ctx.store;
  SectionMetrics metrics;
  metrics.noSessions = store.sessionCount <= 0;
  metrics.period = MakeReportPeriod(store, settings);
  // The configured period until the sessions show the real one.
  metrics.firstPeriodText = settings.periodStartDate + " " + settings.periodStartTime;
  metrics.lastPeriodText = settings.periodEndDate + " " + settings.periodEndTime;
  ClearLineUse(metrics.lineUse, settings.graphic.wide ? 3 : 2);
  // The digests only for the reports that read them.
  const bool digest = ReportEnabled(ctx, ReportKind::Failures) || settings.html;
  const bool links = ReportEnabled(ctx, ReportKind::Silent) || settings.html;
  const bool hideExternals = settings.total.hideexternals;

  // One pass in stored order; what the total report's listing order
  // decides goes by the sessions' listing keys.
  SummaryBuilder summaries;
  bool anyInPeriod = false;
  bool anyListed = false;
  ListingKey firstKey, lastKey, firstListedKey;
  int32_t firstStart = 0, lastEnd = 0, earliestStart = 0, latestEnd = 0, firstListedStart = 0;
  SessionRecord s;
  for (int32_t i = 0; i < store.sessionCount; ++i) {
    store.GetSession(i, s);
    if (!metrics.period.Holds(s)) continue;
    const ListingKey key = metrics.listing.Note(i, s.startTime, s.endTime);
    const FtnAddress& remote = s.remote;
    const bool masked = MatchMaskList(ctx.config, remote, settings.nodes);
    if (links) {
      LinkCount& count = metrics.linkCounts[remote];
      ++count.sessions;
      if ((s.flags & kSuccess) != 0) ++count.successful;
    }
    if (digest && (masked || IsEmptyAddress(remote) || (remote.zone < 0 && !hideExternals)) &&
        !(hideExternals && remote.zone < 0)) {
      DigestSession(metrics.digest, s, settings.filecps);
    }
    const SessionSelection selection = SelectSession(ctx.config, true, masked, s);
    if (!selection.counted) continue;
    if (!anyInPeriod) {
      anyInPeriod = true;
      firstKey = lastKey = key;
      firstStart = earliestStart = s.startTime;
      lastEnd = latestEnd = s.endTime;
    }
    if (key < firstKey) {
      firstKey = key;
      firstStart = s.startTime;
    }
    if (lastKey < key) {
      lastKey = key;
      lastEnd = s.endTime;
    }
    earliestStart = std::min(earliestStart, s.startTime);
    latestEnd = std::max(latestEnd, s.endTime);
    AddLineUse(metrics.lineUse, LineKind(s, SaturatingAdd(s.received, s.sent)), s.startTime, s.endTime);
    if (!selection.summed) continue;
    const int32_t duration = static_cast<int32_t>(static_cast<uint32_t>(s.endTime) - static_cast<uint32_t>(s.startTime));
    UpdateSummary(summaries.Find(SummaryKey(remote), key), key, s, settings, duration,
                  settings.filecps ? s.online : duration);
    if (selection.listed && (!anyListed || key < firstListedKey)) {
      anyListed = true;
      firstListedKey = key;
      firstListedStart = s.startTime;
    }
  }
  metrics.listing.Finish();
  if (anyListed) metrics.firstPeriodText = DateTimeText(firstListedStart);
  metrics.nodes = summaries.Finish(ctx);
  if (settings.statistics.summary) RankNodes(metrics, ctx.config);

  if (!anyInPeriod) return metrics;  // no session in the period: the configured period stays
  int32_t length = static_cast<int32_t>(static_cast<uint32_t>(lastEnd) - static_cast<uint32_t>(firstStart));
  if (length < 0) length += kYearSeconds;
  // Shares of the line use are of the period the report covers: the
  // configured one, cut to the part the logs cover; the sessions' own span
  // when that part is not known.
  const ScanCounters& scan = ctx.scan;
  int32_t from = earliestStart;
  int32_t to = latestEnd;
  if (scan.covered) {
    // A session over the period's end belongs to it whole.
    const int32_t periodFrom = std::max(std::min(settings.periodStart, earliestStart), scan.coveredFrom);
    const int32_t periodTo = std::min(std::max(settings.periodEnd, latestEnd), scan.coveredTo);
    if (periodFrom <= periodTo && periodFrom <= earliestStart && periodTo >= latestEnd) {
      from = periodFrom;
      to = periodTo;
      length = to - from;
    }
  }
  FinishLineUse(metrics.lineUse, from, to);
  metrics.periodLength = length;
  metrics.lastPeriodText = DateTimeText(lastEnd);
  return metrics;
}

void RankNodes(SectionMetrics& metrics, const ConfigState& config) {
  const SummaryOptions& options = config.settings.summary;
  metrics.cpsTable.clear();
  metrics.topAvgMax = metrics.topAvgMin = metrics.topMax = metrics.topMin = TopList{};
  int64_t duration = 0;
  for (const NodeSummary& node : metrics.nodes) {
    const FtnAddress& address = node.address;
    if (!SummaryTakes(config, address)) continue;
    const NodeSpeeds speeds = SpeedsOf(node);
    if (address.zone >= 1 && speeds.bytes > 0) {
      if (speeds.average >= 1) {
        InsertTopHighest(metrics.topAvgMax, address, speeds.average);
        InsertTopLowest(metrics.topAvgMin, address, speeds.average);
      }
      if (speeds.max != 0) InsertTopHighest(metrics.topMax, address, speeds.max);
      if (speeds.min != kNoSpeed) InsertTopLowest(metrics.topMin, address, speeds.min);
    }
    if (!SummaryLists(options, address)) continue;
    // A node without any speed gets no entry in the cps table.
    if (address.zone >= 1 && (speeds.average != 0 || speeds.max != 0 || speeds.min != kNoSpeed)) {
      metrics.cpsTable.push_back(CpsTableEntry{address.zone, address.net, address.node, address.point, speeds.average,
                                               speeds.max, speeds.min});
    }
    duration += node.duration;
  }
  metrics.summaryDuration = static_cast<int32_t>(duration);
}

bool SummaryTakes(const ConfigState& config, const FtnAddress& address) {
  return MatchMaskList(config, address, config.settings.nodes) || IsEmptyAddress(address) || address.zone < 0;
}

bool SummaryLists(const SummaryOptions& options, const FtnAddress& address) {
  return !(options.hidefailures && address.zone == 0) && !(options.hideexternals && address.zone < 0);
}

int32_t ShownOnline(const NodeSummary& node) {
  if (node.duration > 0) return node.duration;
  const bool moved = node.address.zone >= 1 && SaturatingAdd(node.received, node.sent) > 0;
  return moved ? std::max(node.online, 1) : 0;
}

NodeSpeeds SpeedsOf(const NodeSummary& node) {
  NodeSpeeds speeds;
  speeds.bytes = SaturatingAdd(node.received, node.sent);
  // Cut toward zero; each session shorter than a second counted one
  // second in the on-line time.
  speeds.max = RateKey(node.maxCps);
  speeds.average = CappedAverageSpeed(speeds.bytes, node.online, speeds.max);
  speeds.min = RateKey(node.minCps);
  return speeds;
}

}  // namespace qorva
