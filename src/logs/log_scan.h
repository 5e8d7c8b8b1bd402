#pragma once
// The scan of one section's log: binds the scan's pipe (scan_pipe.h) to the
// run. The run's sink (session_sink.cpp) tests the assembler's sessions
// against the period and the node masks and stores them. Also the period
// test and the console progress display that the reports use again.
#include <cstdint>
#include <string_view>

#include "config/address.h"
#include "core/download_list.h"
#include "core/self_log.h"
#include "logs/scan_outcome.h"
#include "logs/scan_pipe.h"

namespace qorva {

class Console;
class Diagnostics;
class Platform;
struct LogsState;
struct MessageCatalogue;
struct RunState;

// The run as the scan sees it: where it speaks, the section's settings, the
// run's own figures (log path, download mark) and the logs' state. The run
// (src/app) builds it; the member names are the run's.
struct ScanRun {
  Platform& platform;
  Diagnostics& diagnostics;
  SelfLog& selfLog;
  Console& console;
  const MessageCatalogue& catalogue;
  const ConfigState& config;
  RunState& run;
  LogsState& logs;

  operator Diagnostics&() const { return diagnostics; }
  operator SelfLogWriter() const { return {selfLog, console, catalogue, platform}; }
  operator AddressNaming() const { return {catalogue, config}; }
  operator DownloadBooks() const { return {diagnostics, run}; }
};

// The limits of a period (its absolute interval, EvaluatePeriod in
// config/period.h) broken into absolute days and time-of-day keys once, so
// that testing a session converts only the session's own two times. `begin`
// and `end` are the limits they came from.
struct PeriodKeys {
  int32_t begin = 0;
  int32_t end = 0;
  int64_t firstDay = 0, lastDay = 0;    // days since 1970-01-01 of the first and the last day
  int32_t firstTime = 0, lastTime = 0;  // seconds since midnight, the last one shifted past midnight
};

// Counters of the last scan and the progress display.
struct ScanCounters {
  int64_t processedCount = 0;  // non-empty sessions the pipe found
  int64_t progressCalls = 0;   // ProgressStep calls since ProgressOpen
  PeriodKeys period;           // keys of the section's period, made when first tested
  bool periodKnown = false;
  // Times of the earliest and latest session line of the logs scanned into
  // the store: the part of a period that the logs cover.
  bool covered = false;
  int32_t coveredFrom = 0;
  int32_t coveredTo = 0;
  void Cover(int32_t t) {
    if (!covered || t < coveredFrom) coveredFrom = t;
    if (!covered || t > coveredTo) coveredTo = t;
    covered = true;
  }
};

// Reads the section's log and stores every session of the period. With
// `sink` the sessions and files go there instead (the archive takes them
// all, unfiltered).
ScanOutcome ScanLog(ScanRun& ctx, SessionSink* sink = nullptr);

// The pipe's diagnostics for a run: the run's self-log, its console progress
// display, its stop signals and its fatal errors.
class RunScanDiagnostics final : public ScanDiagnostics {
 public:
  explicit RunScanDiagnostics(ScanRun& ctx) : ctx_(ctx) {}
  bool Noting(int level) const override;
  void Note(int level, const std::string& text) override;
  void Progress(int64_t done, int64_t total) override;
  [[noreturn]] void Fail(const std::string& text) override;
  void Poll() override;
  void Pause(int hundredths) override;

 private:
  ScanRun& ctx_;
};

// The pipe's sink for a run: sessions of accepted nodes in the period go to
// the paged store, file records of sessions in the period to their node's
// file, sent files to the download list.
class RunSessionSink final : public SessionSink {
 public:
  explicit RunSessionSink(ScanRun& ctx);
  void Session(const SessionRecord& record) override;
  void File(const FtnAddress& remote, const FileRecord& file, int32_t sessionStart,
            int32_t sessionEnd) override;
  bool Listed(const FtnAddress& address) const override;
  bool CountsDownloads() const override;
  void Download(const std::string& nameAsRead, const std::string& name, int32_t t) override;

 private:
  ScanRun& ctx_;
  const bool notesSightings_;  // something reads when each link was last seen
};

PeriodKeys MakePeriodKeys(int32_t periodBegin, int32_t periodEnd);

// True when the day start lies on is one of the period's days (a session
// belongs to the day it started on) and, for a period with a clock window
// narrower than the whole day, start and end lie in that window. Days are
// absolute: a period across New Year takes the days of both years.
bool InPeriod(int32_t start, int32_t end, const PeriodKeys& period);
bool InPeriod(int32_t start, int32_t end, int32_t periodBegin, int32_t periodEnd);

// The section's period test for a session. The keys of the section's period
// are made again only when its limits change.
bool SessionInPeriod(ScanRun& ctx, int32_t start, int32_t end);

// True when the address matches the `nodes` masks, is all zero, has a zone
// below 0, or the graphic option fake is off.
bool NodeAccepted(const ScanRun& ctx, const FtnAddress& address);

// Console progress: "[ ] message:  0%", redrawn on every `every`-th step,
// closed with "[√]" (ok) or "[-]".
void ProgressOpen(ScanRun& ctx, std::string_view message);
void ProgressStep(ScanRun& ctx, int every, int64_t total, int64_t done);
void ProgressClose(ScanRun& ctx, bool ok);

}  // namespace qorva
