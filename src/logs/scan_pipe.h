#pragma once
// The log scan is a pipe, driven from the line source (log_pipe.cpp):
//
//   line_source  →  mailer parser (tmail_parser, binkd_parser,
//                   third_mailer_parser)
//                →  LogEvent  →  session_assembler  →  SessionSink  →  paged_store
//
// The line source reads the log in large blocks and hands out views of its
// lines; the T-Mail parser turns a line into the event it stands for, the
// BinkD parser holds a process's events until its session ends; the
// assembler folds events into sessions and file records and hands them to
// the sink, which applies the node and period filters and stores them.
// The pipe reports through ScanDiagnostics and knows nothing else of the
// run: log_scan.cpp binds it to the run's view for the scan (ScanRun).
#include <cstdint>
#include <string>
#include <string_view>

#include "config/address.h"
#include "logs/records.h"

namespace qorva {

struct ConfigState;
struct LogsState;

// Where in the log the line in hand lies.
struct LinePlace {
  std::size_t member = 0;    // the file of the log's family it is in
  int64_t lineStart = 0;     // its offset in that file
  int64_t lineEnd = 0;       // the offset behind its line end
  bool memberEnded = false;  // the file was read to its end
  bool logEnded = false;     // the whole log was read
};

// Where the pipe's findings go.
class SessionSink {
 public:
  virtual ~SessionSink() = default;
  // Told once, before the first line: the place of the line in hand, which
  // the pipe keeps up to date while it runs. A sink that keeps a place to
  // read the log again from (the archive) needs it.
  virtual void Follow(const LinePlace& place) { (void)place; }
  // A session found in the log (not yet tested against the nodes or the
  // period).
  virtual void Session(const SessionRecord& record) = 0;
  // A file moved, or not, in a session that began at `sessionStart` and has
  // run up to `sessionEnd` so far.
  virtual void File(const FtnAddress& remote, const FileRecord& file, int32_t sessionStart,
                    int32_t sessionEnd) = 0;
  // True when the `nodes` masks take the address. The masks are the sink's:
  // the assembler asks when it chooses between an AKA the remote presented
  // and the address its session's figures name.
  virtual bool Listed(const FtnAddress& address) const = 0;
  // True when sent files are counted for the download counters.
  virtual bool CountsDownloads() const = 0;
  // A file sent at time `t`: `nameAsRead` as the line gives it, `name`
  // without its directory.
  virtual void Download(const std::string& nameAsRead, const std::string& name, int32_t t) = 0;
  // Told before each session ends: `startsNext` when the line in hand,
  // which ended it, is taken again as the first line of the next session;
  // `settled` when a scan may start again at that line (startsNext) or
  // behind it: every line before belongs to sessions handed on. A sink that
  // keeps a place to read the log again from (the archive) needs it.
  virtual void LineStartsNext(bool startsNext, bool settled) {
    (void)startsNext;
    (void)settled;
  }
};

// How the pipe reports and waits.
class ScanDiagnostics {
 public:
  virtual ~ScanDiagnostics() = default;
  // True when self-log lines of this level are written.
  virtual bool Noting(int level) const = 0;
  // A self-log line.
  virtual void Note(int level, const std::string& text) = 0;
  // How far the scan is: `done` of `total` bytes.
  virtual void Progress(int64_t done, int64_t total) = 0;
  // Ends the run with an error text (reading the log failed).
  [[noreturn]] virtual void Fail(const std::string& text) = 0;
  // Ends the run when a stop signal arrived.
  virtual void Poll() = 0;
  // Waits (in hundredths of a second) before asking for a busy log again.
  virtual void Pause(int hundredths) = 0;
};

// What every stage of the pipe works with.
struct ScanPipe {
  LogsState& logs;
  const ConfigState& config;
  SessionSink& sink;
  ScanDiagnostics& diagnostics;
};

}  // namespace qorva
