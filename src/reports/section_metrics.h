#pragma once
// What several reports of a section read, computed once after the scan and
// before any report (BuildMetrics), then only read: the node summaries, the
// line use, the period the sessions actually cover, the cps table and the
// top lists.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/records.h"
#include "reports/line_use.h"
#include "reports/session_digest.h"

namespace qorva {

struct ReportRun;
struct ConfigState;
struct SummaryOptions;
struct SectionSettings;

// One entry of a cps top list: a node and a speed in bytes per second.
struct TopListEntry {
  int32_t zone = 0, net = 0, node = 0, point = 0;
  uint32_t speed = 0;
};

struct TopList {
  std::array<TopListEntry, 10> entries{};
  int count = 0;
};

// One node of the cps table the cps report shows:
// its average, highest and lowest speed in bytes per second; a lowest speed
// of 0xFFFFFFFF means that no file was completed.
struct CpsTableEntry {
  int32_t zone = 0, net = 0, node = 0, point = 0;
  uint32_t avg = 0;
  uint32_t max = 0;
  uint32_t min = 0xFFFFFFFFu;
};

// The day of a time value, counted from 1970, reading the value as unsigned
// like the calendar does.
inline int64_t SessionDay(int32_t time) { return static_cast<uint32_t>(time) / 86400; }

// The order in which the total report lists the stored sessions. Sessions
// are stored as they ended: one over midnight follows the sessions of the
// next day that ended before it. Such a late session (started on an earlier
// day than sessions before it, and still on line when their day began) is
// listed, in the order the late ones started, before the first session of
// that later day, so that every day has one header with all of its sessions
// under it. A session of an earlier day that ended before the later one
// began (the next section's log in multiline mode) starts a new sequence of
// days instead. Sessions outside the period are never late.
//
// The metrics pass notes the sessions of the period in stored order (Note);
// whether a session is late follows from the sessions before it, so its
// place in the listing (ListingKey) is known when it is read.
struct ListingKey {
  int32_t place = 0;   // index of the session it is listed at or before
  int32_t normal = 0;  // 0: a late session listed before `place`; 1: the session at `place`
  uint32_t start = 0;  // a late session's start, read as unsigned like the calendar does
  int32_t index = 0;

  bool operator<(const ListingKey& o) const {
    if (place != o.place) return place < o.place;
    if (normal != o.normal) return normal < o.normal;
    if (start != o.start) return start < o.start;
    return index < o.index;
  }
};

class ListingOrder {
 public:
  // Notes the stored session i of the period; returns its place in the
  // listing.
  ListingKey Note(int32_t i, int32_t start, int32_t end);
  // Orders the late sessions once all are noted.
  void Finish();

  // Calls step(i) before the stored session i would be listed (for the
  // progress display), then visit(session) for the sessions listed there.
  template <typename Step, typename Visit>
  void Walk(PagedStore& store, Step step, Visit visit) const {
    SessionRecord session;
    std::size_t nextLate = 0;     // in late_, by the place they are listed at
    std::size_t nextSkipped = 0;  // in lateIndexes_
    for (int32_t i = 0; i < store.sessionCount; ++i) {
      step(i);
      while (nextLate < late_.size() && late_[nextLate].listedBefore == i) {
        store.GetSession(late_[nextLate++].index, session);
        visit(session);
      }
      if (nextSkipped < lateIndexes_.size() && lateIndexes_[nextSkipped] == i) {
        ++nextSkipped;  // listed already, under its own day
        continue;
      }
      store.GetSession(i, session);
      visit(session);
    }
  }

 private:
  struct LateSession {
    int32_t listedBefore;  // index of the session it is listed before
    int32_t start;
    int32_t index;
  };
  std::vector<LateSession> late_;     // by the place they are listed at, then start
  std::vector<int32_t> lateIndexes_;  // their indexes, ascending
  int64_t latestDay_ = INT64_MIN;
  int32_t firstOfLatestDay_ = 0;
};

// The reports' test of the period. The scan's sink stored only sessions of
// the period, so there is nothing to test again, unless the sections of a
// combined run stored theirs under other periods than the reported one.
struct ReportPeriod {
  bool retest = false;
  PeriodKeys keys{};
  bool Holds(const SessionRecord& s) const { return !retest || InPeriod(s.startTime, s.endTime, keys); }
};
ReportPeriod MakeReportPeriod(const PagedStore& store, const SectionSettings& settings);

struct SectionMetrics {
  bool noSessions = false;  // the store held no session
  // DateTimeText form: the configured period, or the first session listed
  // and the last end of the sessions of the period.
  std::string firstPeriodText;
  std::string lastPeriodText;
  int32_t periodLength = 0;  // seconds the report period covers; 0 without sessions in it

  LineUseTable lineUse;  // seconds per slot and kind, and per kind

  // One summary per remote address of the period (externals, humans and
  // calls without an address each share one), in ascending address order.
  std::vector<NodeSummary> nodes;

  // Built from the summaries when the summary report is on, for the cps
  // report: the nodes with a speed, in address order, and the top lists.
  std::vector<CpsTableEntry> cpsTable;
  TopList topAvgMax, topAvgMin, topMax, topMin;
  int32_t summaryDuration = 0;  // total duration of the nodes the summary lists

  // Where the total report lists each stored session, and which it tests
  // for the period (none, unless a combined run mixed periods).
  ListingOrder listing;
  ReportPeriod period;
  // The sessions by node, day and reason, when the failure report or the
  // page is made; the sessions of every address, for the expected links of
  // the silent-links report and the page.
  SessionDigest digest;
  LinkCounts linkCounts;
};

// Which sessions of the period the total report takes into account, and
// which of those it lists: the `nodes` masks, `fake`, hideexternals and
// hidedetails.
struct SessionSelection {
  bool counted = false;  // in the period and not left out by `fake`
  bool selected = false;  // matched by the masks (or no address, or an external not hidden)
  bool summed = false;   // goes into its node's summary
  bool listed = false;   // has a line in the total report
};
// `masked`: the session's address matches the `nodes` masks.
SessionSelection SelectSession(const ConfigState& config, bool inPeriod, bool masked, const SessionRecord& session);

// The line-use kind of a session.
int LineKind(const SessionRecord& session, int64_t bytes);

// Whether the summary report takes a node into account (its address matched
// by the `nodes` masks, no address, or an external), and whether it lists
// it (hidefailures, hideexternals).
bool SummaryTakes(const ConfigState& config, const FtnAddress& address);
bool SummaryLists(const SummaryOptions& options, const FtnAddress& address);

// A node's traffic and speeds as the summary shows them.
struct NodeSpeeds {
  int64_t bytes = 0;     // received and sent
  uint32_t average = 0;  // bytes per second on line, never above the highest
  uint32_t max = 0;
  uint32_t min = 0;      // kNoSpeed when no file was completed
};
NodeSpeeds SpeedsOf(const NodeSummary& node);

// The time on line a node's row shows: the length of its sessions; for a
// node of a real address whose sessions all lasted under a second but moved
// bytes, the second each counts for its speeds. 0: none.
int32_t ShownOnline(const NodeSummary& node);

// The metrics of the sessions in the store.
SectionMetrics BuildMetrics(ReportRun& ctx);

// Fills the cps table, the top lists and the summary duration from the node
// summaries, as the summary report lists them.
void RankNodes(SectionMetrics& metrics, const ConfigState& config);

}  // namespace qorva
