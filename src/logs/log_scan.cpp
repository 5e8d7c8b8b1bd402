#include "logs/log_scan.h"

#include "core/catalogue.h"
#include "core/console.h"
#include "core/run_state.h"
#include "logs/logs_state.h"
#include "platform/platform.h"
#include "config/config_state.h"
#include "core/calendar.h"
#include "core/console.h"
#include "core/fatal.h"
#include "core/run_stop.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/line_source.h"
#include "logs/log_pipe.h"
#include "logs/paged_store.h"
#include "platform/safe_files.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// Time values are read as unsigned: they reach 2106, past the dates the
// program meets.
int64_t DayOf(int32_t time) { return static_cast<uint32_t>(time) / 86400; }
int32_t ClockOf(int32_t time) { return static_cast<int32_t>(static_cast<uint32_t>(time) % 86400); }

struct ClockKeys {
  int32_t from;  // seconds since midnight
  int32_t to;    // the same, shifted past midnight when it is earlier than `from`
};

ClockKeys SpanClock(int32_t from, int32_t to) {
  ClockKeys keys{ClockOf(from), ClockOf(to)};
  if (keys.to < keys.from) keys.to += 86400;
  return keys;
}

}  // namespace

PeriodKeys MakePeriodKeys(int32_t periodBegin, int32_t periodEnd) {
  const ClockKeys clock = SpanClock(periodBegin, periodEnd);
  return {periodBegin, periodEnd, DayOf(periodBegin), DayOf(periodEnd), clock.from, clock.to};
}

bool InPeriod(int32_t start, int32_t end, const PeriodKeys& period) {
  const ClockKeys session = SpanClock(start, end);
  auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // A clock window of the whole day admits every time of day. Testing it
  // would drop a session over midnight, whose end key lies past 86399.
  const bool wholeDay = period.firstTime == 0 && period.lastTime == 86399;
  const bool clockOk = wholeDay || (within(session.from, period.firstTime, period.lastTime) &&
                                    within(session.to, period.firstTime, period.lastTime));
  // A session belongs to the day it started on: one over midnight is
  // counted once, on its first day, with all its traffic.
  const int64_t day = DayOf(start);
  return clockOk && day >= period.firstDay && day <= period.lastDay;
}

bool InPeriod(int32_t start, int32_t end, int32_t periodBegin, int32_t periodEnd) {
  return InPeriod(start, end, MakePeriodKeys(periodBegin, periodEnd));
}

bool SessionInPeriod(ScanRun& ctx, int32_t start, int32_t end) {
  const SectionSettings& settings = ctx.config.settings;
  ScanCounters& scan = ctx.logs.scan;
  if (!scan.periodKnown || scan.period.begin != settings.periodStart || scan.period.end != settings.periodEnd) {
    scan.period = MakePeriodKeys(settings.periodStart, settings.periodEnd);
    scan.periodKnown = true;
  }
  return InPeriod(start, end, scan.period);
}

bool NodeAccepted(const ScanRun& ctx, const FtnAddress& address) {
  const SectionSettings& settings = ctx.config.settings;
  return !settings.graphic.fake || address.zone < 0 || address == FtnAddress{} ||
         MatchMaskList(ctx.config, address, settings.nodes);
}

void ProgressOpen(ScanRun& ctx, std::string_view message) {
  ctx.console.Write("[ ] " + std::string(message) + ":    %\b\b\b\b");
  ctx.console.Flush();
  ctx.logs.scan.progressCalls = 0;
}

void ProgressStep(ScanRun& ctx, int every, int64_t total, int64_t done) {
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

void ProgressClose(ScanRun& ctx, bool ok) {
  ctx.console.Write(std::string("100\r[") + (ok ? kCheckMark : '-'));
  ctx.console.WriteLine();
}

bool RunScanDiagnostics::Noting(int level) const { return ctx_.selfLog.level >= level; }

void RunScanDiagnostics::Note(int level, const std::string& text) { SelfLogWrite(ctx_, level, text); }

void RunScanDiagnostics::Progress(int64_t done, int64_t total) {
  if (total < 0) total = ctx_.run.logSize;  // the log was never opened
  if (done < 0) done = total;
  ProgressStep(ctx_, 1, total, done);
}

void RunScanDiagnostics::Fail(const std::string& text) { FatalText(ctx_, text); }

void RunScanDiagnostics::Poll() { StopIfSignalled(ctx_); }

void RunScanDiagnostics::Pause(int hundredths) { ctx_.platform.Sleep(hundredths); }

namespace {

// Tells the console and the self-log that the log changed during its scan.
void WarnLogChanged(ScanRun& ctx, const std::string& text) {
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

}  // namespace

ScanOutcome ScanLog(ScanRun& ctx, SessionSink* sink) {
  LogsState& logs = ctx.logs;
  PagedStore& store = logs.store;
  logs.scan.processedCount = 0;
  logs.clock.Reset(ctx.platform.Now(), true);
  if (logs.family.empty()) {
    ResetLineSource(logs.source, ctx.run.logPath);
  } else {
    ResetLineSource(logs.source, logs.family);
  }
  ProgressOpen(ctx, ctx.catalogue.Text(13));

  ScanOutcome outcome;
  const int32_t sessionsBefore = store.sessionCount;
  if (sessionsBefore == 0) {  // a new store: the logs before it are gone
    logs.scan.covered = false;
    logs.sightings.clear();
    logs.utf8Texts.clear();
  }
  {
    SelfLogHold hold(ctx);
    RunSessionSink runSink(ctx);
    RunScanDiagnostics diagnostics(ctx);
    ScanPipe pipe{ctx.logs, ctx.config, sink != nullptr ? *sink : runSink, diagnostics};
    outcome = RecognizeSessions(pipe);
    logs.scan.processedCount = outcome.sessions;
  }
  // A log that shrank or was written anew while it was read may have given
  // lines of two different logs: none of its sessions is kept, so the
  // section's reports show nothing rather than something false.
  const LineSource& source = logs.source;
  const bool shrank = source.change == LogChange::kShrank;
  if (shrank) store.sessionCount = sessionsBefore;
  ctx.logs.store.FlushSessions();
  ProgressClose(ctx, !source.gaveUp && !shrank);
  if (source.gaveUp) {
    ctx.console.WriteLine("[?] The log could not be opened any more, its scan ended early: " + source.path);
  }
  for (const std::string& refused : source.refused) WarnLogChanged(ctx, "Rotated log " + refused + ", not read");
  for (const std::string& damaged : source.damaged)
    WarnLogChanged(ctx, "Compressed log damaged, its lines up to the damage are read: " + damaged);
  if (shrank) {
    WarnLogChanged(ctx, "The log shrank or was rewritten during its scan, its sessions are left out: " +
                            source.path);
  } else if (source.change == LogChange::kReplaced) {
    WarnLogChanged(ctx, "The log was replaced during its scan, the reports show it as it was when the scan "
                        "began: " + source.path);
  }
  outcome.change = source.change;
  outcome.readTo = source.limit;
  outcome.thirdMailer = logs.modes.thirdMailer;
  outcome.covered = logs.scan.covered;
  outcome.coveredFrom = logs.scan.coveredFrom;
  outcome.coveredTo = logs.scan.coveredTo;
  return outcome;
}

}  // namespace qorva
