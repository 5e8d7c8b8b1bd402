#pragma once
// A section ready for the total, summary and filelist reports: a work
// directory, a session store filled by the test, the real language file and
// templates written by the test (or the shipped ones).
#include <gtest/gtest.h>

#include <string>

#include "config/period.h"
#include "app/report_step.h"
#include "app/run_context.h"
#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "logs/paged_store.h"
#include "logs/work_files.h"
#include "reports/macro_store.h"
#include "reports/reports.h"
#include "support/test_support.h"

namespace qorva::test {

// A time value of 2026.
inline int32_t At(int month, int day, int hour, int minute, int second = 0) {
  return DateToSeconds(CalendarRecord{2026, month, day, hour, minute, second});
}

struct ReportSection {
  TestContext tc;
  TempDir dir;
  RunContext& ctx = tc.ctx;

  explicit ReportSection(bool filelist = false) {
    tc.platform.now = LocalDateTime{2026, 12, 16, 3, 8, 0, 0, 0};
    LoadCatalogue(ctx.catalogue, std::string(QORVA_BINARY_DIR) + "/QORVA.lng", 16 * 1024 * 1024);
    ctx.run.homeDirectory = dir.str();
    ctx.run.workDirectory = dir.str();
    ctx.run.logName = "tmail.log";
    SectionSettings& s = ctx.config.settings;
    s.templates = dir.str();
    s.nodes = "*:*/*.*";
    s.statistics.total = true;
    s.statistics.filelist = filelist;
    EvaluatePeriod(s, tc.platform.now);
    StoreMacro(ctx.reports.runMacros, nullptr, "Version", "\x10 QORVA 0.34/Alpha-11/LNX \x11");
    ctx.logs.store.Allocate(WorkFilePlace(ctx.run, ctx.config.settings), ctx.config.settings.statistics.filelist);
  }

  // Uses the templates shipped with the program.
  void UseShippedTemplates() { ctx.config.settings.templates = std::string(QORVA_BINARY_DIR) + "/"; }

  void Template(const std::string& name, const std::string& text) { WriteFile(dir.path() / name, text); }

  void Add(const SessionRecord& session) {
    ctx.logs.store.PutSession(ctx.logs.store.sessionCount, session);
    ++ctx.logs.store.sessionCount;
  }
  void EndScan() {
    ctx.logs.store.FlushSessions();
  }

  std::string Report(char letter) const { return ReadFile(dir.path() / (std::string("tmail.st") + letter)); }
  bool ReportExists(char letter) const {
    return std::filesystem::exists(dir.path() / (std::string("tmail.st") + letter));
  }
  std::string Fixture(const std::string& name) const {
    return ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/reports/" + name);
  }
};

// The metrics of the section's sessions, then the total report and the
// settings expanded with its period, as a run does.
inline void WriteTotal(RunContext& ctx) {
  PrepareSectionReports(ctx);
  RunReport(ctx, TotalReport);
  ExpandSettingsWithPeriod(ctx);
}

// A session between two times of 2026 with a real address.
inline SessionRecord Session(FtnAddress remote, int32_t start, int32_t end) {
  SessionRecord s;
  s.remote = remote;
  s.startTime = start;
  s.endTime = end;
  // Counted round like the 32-bit times themselves, so that a test can
  // give an end beyond the largest time.
  s.online = static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
  s.speed = 33600;
  s.flags = 0x0004;  // ended well
  return s;
}

// Runs a report of the section whose template is missing: the run ends with
// exit code 2 and the "[?] Can't read " line, and no progress line stands
// open in front of that line.
inline void ExpectMissingTemplate(ReportSection& section, ReportWriter report) {
  try {
    RunReport(section.ctx, report);
    ADD_FAILURE() << "no exit";
  } catch (const FatalExit& exit) {
    EXPECT_EQ(exit.exitCode, 2);
  }
  const std::string output = section.tc.Output();
  EXPECT_NE(output.find("[?] Can't read "), std::string::npos);
  EXPECT_EQ(output.find("[ ] "), std::string::npos) << output;
}

}  // namespace qorva::test
