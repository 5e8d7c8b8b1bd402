#include "logs/log_scan.h"

#include "core/calendar.h"
#include "core/console.h"
#include "core/run_context.h"
#include "core/run_stop.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/binkd_rewriter.h"
#include "logs/log_reader.h"
#include "logs/paged_store.h"
#include "logs/tmail_recognizer.h"
#include "reports/text_forms.h"

namespace qorva {

namespace {

constexpr int kScanProgressEvery = 250;

struct DayKeys {
  int32_t date;  // month * 32 + day
  int32_t time;  // seconds since midnight
};

DayKeys KeysOf(int32_t time) {
  CalendarRecord r = SecondsToDate(time);
  return {r.month * 32 + r.day, r.hour * 3600 + r.minute * 60 + r.second};
}

// Keys of a span; an end earlier in the year or the day than the start is
// taken as lying in the next year or day.
void SpanKeys(int32_t from, int32_t to, DayKeys& a, DayKeys& b) {
  a = KeysOf(from);
  b = KeysOf(to);
  if (b.date < a.date) b.date += 500;
  if (b.time < a.time) b.time += 86400;
}

}  // namespace

PeriodKeys MakePeriodKeys(int32_t periodBegin, int32_t periodEnd) {
  DayKeys first, last;
  SpanKeys(periodBegin, periodEnd, first, last);
  return {periodBegin, periodEnd, first.date, last.date, first.time, last.time};
}

bool InPeriod(int32_t start, int32_t end, const PeriodKeys& period) {
  DayKeys s, e;
  SpanKeys(start, end, s, e);
  auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // A clock window of the whole day admits every time of day. Testing it
  // would drop a session over midnight, whose end key lies past 86399.
  const bool wholeDay = period.firstTime == 0 && period.lastTime == 86399;
  const bool clockOk = wholeDay || (within(s.time, period.firstTime, period.lastTime) &&
                                    within(e.time, period.firstTime, period.lastTime));
  return clockOk && within(s.date, period.firstDate, period.lastDate) &&
         within(e.date, period.firstDate, period.lastDate);
}

bool InPeriod(int32_t start, int32_t end, int32_t periodBegin, int32_t periodEnd) {
  return InPeriod(start, end, MakePeriodKeys(periodBegin, periodEnd));
}

bool SessionInPeriod(RunContext& ctx, int32_t start, int32_t end) {
  const SectionSettings& settings = ctx.config.settings;
  ScanCounters& scan = ctx.logs.scan;
  if (!scan.periodKnown || scan.period.begin != settings.periodStart || scan.period.end != settings.periodEnd) {
    scan.period = MakePeriodKeys(settings.periodStart, settings.periodEnd);
    scan.periodKnown = true;
  }
  return InPeriod(start, end, scan.period);
}

bool NodeAccepted(const RunContext& ctx, const FtnAddress& address) {
  const SectionSettings& settings = ctx.config.settings;
  return !settings.graphic.fake || address.zone < 0 || address == FtnAddress{} ||
         MatchMaskList(ctx.config, address, settings.nodes);
}

void ProgressOpen(RunContext& ctx, std::string_view message) {
  ctx.console.Write("[ ] " + std::string(message) + ":    %\b\b\b\b");
  ctx.console.Flush();
  ctx.logs.scan.progressCalls = 0;
}

void ProgressStep(RunContext& ctx, int every, int64_t total, int64_t done) {
  ScanCounters& scan = ctx.logs.scan;
  if (every > 0 && scan.progressCalls % every == 0) {
    int64_t percent = total <= 0 ? 0 : (200 * done + total) / (2 * total);
    std::string digits = IntToText(percent);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    ctx.console.Write(digits + "\b\b\b");
    ctx.console.Flush();
  }
  ++scan.progressCalls;
}

void ProgressClose(RunContext& ctx, bool ok) {
  ctx.console.Write(std::string("100\r[") + (ok ? kCheckMark : '-'));
  ctx.console.WriteLine();
}

namespace {

// Tells the console and the self-log that the log changed during its scan.
void WarnLogChanged(RunContext& ctx, const std::string& text) {
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

}  // namespace

void ScanLog(RunContext& ctx) {
  LogsState& logs = ctx.logs;
  PagedStore& store = logs.store;
  logs.scan.processedCount = 0;
  logs.today = ctx.platform.Now();
  logs.modes.cacheValid = false;
  ResetLogReader(ctx, ctx.run.logPath);
  ProgressOpen(ctx, ctx.catalogue.Text(13));

  const bool debug = ctx.selfLog.level >= 4;
  const int32_t sessionsBefore = store.sessionCount;
  SessionRecord record;
  // BinkD sessions still open when the log ends are replayed once it has
  // been read, as failed sessions, and extracted like all others.
  while (logs.reader.position != -1 || ReplayActive(logs.binkd) || EndOpenBinkdSessions(ctx)) {
    StopIfSignalled(ctx);
    ExtractSession(ctx, record);
    // The scan ends at the size the log had when it was opened; at the end
    // the reader's position is -1: all was read.
    const int64_t total = logs.reader.limit >= 0 ? logs.reader.limit : ctx.run.logSize;
    int64_t done = logs.reader.position < 0 ? total : logs.reader.position;
    ProgressStep(ctx, kScanProgressEvery, total, done);
    if (record.endTime == record.startTime && record.remote.zone == 0) continue;
    bool accepted = NodeAccepted(ctx, record.remote);
    if (debug) {
      SelfLogWrite(ctx, 4,
                   "Ses " + IntToText(store.sessionCount, 5) + " (" + DateTimeText(record.startTime) +
                       " - " + DateTimeText(record.endTime) + ")" +
                       (accepted ? std::string(" ") : "-" + AddressText(ctx, record.remote, true, false)));
    }
    if (accepted && SessionInPeriod(ctx, record.startTime, record.endTime)) {
      PutSession(ctx, store.sessionCount, record);
      ++store.sessionCount;
    }
    ++logs.scan.processedCount;
  }
  // A log that shrank or was written anew while it was read may have given
  // lines of two different logs: none of its sessions is kept, so the
  // section's reports show nothing rather than something false.
  const bool shrank = logs.reader.change == LogChange::kShrank;
  if (shrank) store.sessionCount = sessionsBefore;
  FlushKind(ctx, StoreKind::kSessions);
  if (ctx.config.settings.statistics.filelist) FlushKind(ctx, StoreKind::kFileNodes);
  ProgressClose(ctx, !logs.reader.gaveUp && !shrank);
  if (logs.reader.gaveUp) {
    ctx.console.WriteLine("[?] The log could not be opened any more, its scan ended early: " +
                          logs.reader.path);
  }
  if (shrank) {
    WarnLogChanged(ctx, "The log shrank or was rewritten during its scan, its sessions are left out: " +
                            logs.reader.path);
  } else if (logs.reader.change == LogChange::kReplaced) {
    WarnLogChanged(ctx, "The log was replaced during its scan, the reports show it as it was when the scan "
                        "began: " + logs.reader.path);
  }
}

}  // namespace qorva
