#pragma once
// A context prepared for reading logs: work directory, default period,
// T-Mail patterns and an allocated store, with helpers that run the
// scan's pipe or the whole scan over a log text.
#include <string>
#include <vector>

#include "config/period.h"
#include "app/run_context.h"
#include "logs/line_source.h"
#include "logs/log_pipe.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/tmail_parser.h"
#include "logs/tmail_patterns.h"
#include "logs/work_files.h"
#include "support/test_support.h"

namespace qorva::test {

class LogsFixture {
 public:
  explicit LogsFixture(bool fileList = false) {
    RunContext& c = tc.ctx;
    c.run.workDirectory = dir.str();
    c.run.logName = "t-mail.log";
    c.run.logPath = dir.str() + "t-mail.log";
    SectionSettings& s = c.config.settings;
    s.nodes = "*:*/*.*";
    s.twitinfo = ",-1";
    s.statistics.total = true;
    s.statistics.filelist = fileList;
    EvaluatePeriod(s, tc.platform.now);
    SetDefaultTmailPatterns(c.logs.patterns);
    c.logs.clock.Reset(tc.platform.now, true);
    c.logs.store.Allocate(WorkFilePlace(c.run, c.config.settings), c.config.settings.statistics.filelist);
  }

  RunContext& ctx() { return tc.ctx; }

  int32_t Time(const char* text) { return LineTime(text, tc.platform.now); }

  void WriteLog(const std::string& bytes) {
    WriteFile(tc.ctx.run.logPath, bytes);
    tc.ctx.run.logSize = static_cast<int64_t>(bytes.size());
  }

  // Every session the pipe finds in the log text (lines joined
  // with CR LF), the empty one at the end left out.
  std::vector<SessionRecord> Extract(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    WriteLog(bytes);
    ResetLineSource(tc.ctx.logs.source, tc.ctx.run.logPath);
    return Recognize();
  }

  // Every session the pipe finds in the log the line source is set to,
  // before the node and period filters; files and downloads go on to the
  // run's sink.
  std::vector<SessionRecord> Recognize() {
    struct Collect final : SessionSink {
      explicit Collect(SessionSink& next) : next(next) {}
      void Session(const SessionRecord& record) override { found.push_back(record); }
      void File(const FtnAddress& remote, const FileRecord& file, int32_t start, int32_t end) override {
        next.File(remote, file, start, end);
      }
      bool Listed(const FtnAddress& address) const override { return next.Listed(address); }
      bool CountsDownloads() const override { return next.CountsDownloads(); }
      void Download(const std::string& nameAsRead, const std::string& name, int32_t t) override {
        next.Download(nameAsRead, name, t);
      }
      SessionSink& next;
      std::vector<SessionRecord> found;
    } collect(sink);
    ScanPipe collecting{tc.ctx.logs, tc.ctx.config, collect, diagnostics};
    RecognizeSessions(collecting);
    return collect.found;
  }

  // The sessions the scan stored.
  std::vector<SessionRecord> Stored() {
    std::vector<SessionRecord> out;
    for (int32_t i = 0; i < tc.ctx.logs.store.sessionCount; ++i) {
      SessionRecord r;
      tc.ctx.logs.store.GetSession(i, r);
      out.push_back(r);
    }
    return out;
  }

  TempDir dir;
  TestContext tc;
  // The run's sink and diagnostics, as a scan makes them.
  RunSessionSink sink{tc.ctx};
  RunScanDiagnostics diagnostics{tc.ctx};
};

}  // namespace qorva::test
