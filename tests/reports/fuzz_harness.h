#pragma once
// Outside input of the reports: templates the sysop edits, fed with the
// sessions of a fuzzed log through a whole run, and work-file records of
// any content fed straight into all eight reports. Shared by the fuzz
// targets and the tests that replay what they found.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/period.h"
#include "app/report_step.h"
#include "core/calendar.h"
#include "core/fatal.h"
#include "core/fuzz_harness.h"
#include "logs/paged_store.h"
#include "reports/macro_store.h"
#include "reports/reports.h"
#include "logs/work_files.h"
#include "support/fuzz_support.h"

namespace qorva::test {

// The report letters of the templates, in the order of the bits of a
// template mask.
inline constexpr std::string_view kTemplateLetters = "TAFC1DSM";

// Configuration lines switched on by the bits of an option byte.
inline std::string FuzzedReportOptions(uint8_t bits) {
  static const char* const kLines[8] = {
      "total hidedetails,hideexternals,hidefailures,filecps,protected\n",
      "summary hideexternals,hidefailures,protected\n",
      "graphic wide,fake\n",
      "graphic space,skip\n",
      "cps reverse,max,addr,top\n",
      "cps min\nperiod 3-1,08:00-20:00\n",
      "filelist *.* sizepkt,sizearc,hidetic,hideskipped\n",
      "sysop wide\nnodes * !2:5020/* 2:5020/1*\ndisk CD used\n",
  };
  std::string lines;
  for (int bit = 0; bit < 8; ++bit) {
    if (bits & (1u << bit)) lines += kLines[bit];
  }
  return lines + "filelist *.*\ndisk C\n";
}

// A template mask byte, an option byte, a template, a NUL, then a log: a
// whole run over the log with every report, where each template whose bit is
// set in the mask is the fuzzed one and the others are the shipped ones.
inline void FeedTemplateAndLog(std::string_view input) {
  if (input.size() < 2) return;
  const auto mask = static_cast<uint8_t>(input[0]);
  const auto options = static_cast<uint8_t>(input[1]);
  const auto [templateText, log] = SplitAtNul(input.substr(2));
  FuzzRun run;
  InstallFuzzStation(run, FuzzedReportOptions(options) + "log " + run.home.str() + "mailer.log\n");
  run.Write("mailer.log", log);
  for (std::size_t bit = 0; bit < kTemplateLetters.size(); ++bit) {
    if (mask & (1u << bit)) run.Write(std::string("St") + kTemplateLetters[bit] + ".Tpl", templateText);
  }
  RunQorva(run.ctx);
}

// A record decoded from any bytes and encoded again must read back as the
// same bytes: decoding keeps nothing it cannot write.
template <typename Record>
void CheckRecordRoundTrip(const uint8_t* bytes, void (*decode)(const uint8_t*, Record&),
                          void (*encode)(const Record&, uint8_t*)) {
  Record first;
  decode(bytes, first);
  uint8_t once[Record::kSize];
  encode(first, once);
  Record second;
  decode(once, second);
  uint8_t twice[Record::kSize];
  encode(second, twice);
  if (std::memcmp(once, twice, Record::kSize) != 0) std::abort();
}

// Work-file records of any content: each 144 bytes of the input are a
// session record and a file record of its node, stored as the scan would,
// then the eight reports run in the driver's order with the shipped
// templates. The option byte in front chooses configuration lines as above.
inline void FeedStoredRecords(std::string_view input) {
  if (input.empty()) return;
  FuzzRun run;
  RunContext& ctx = run.ctx;
  InstallHomeFiles(run.home.path());
  ctx.run.logName = "fuzz.log";
  ctx.run.graphicColumns = 47;
  SectionSettings& s = ctx.config.settings;
  s.templates = run.home.str();
  s.nodes = "*:*/*.*";
  s.statistics = ReportSwitches{true, true, true, true, true, true, true, true};
  s.filelist = "*.*";
  s.disk = "C";
  const auto options = static_cast<uint8_t>(input[0]);
  s.total.hidedetails = options & 1;
  s.total.hidefailures = options & 2;
  s.graphic.wide = options & 4;
  s.graphic.fake = options & 8;
  s.cps.reverse = options & 16;
  s.cps.mode = (options >> 5) % 3;
  s.cps.top = options & 128;
  s.graphicFactor = s.graphic.wide ? 3 : 2;
  EvaluatePeriod(s, run.tc.platform.now);
  run.tc.platform.drives['C'] = DriveInfo{true, "/", "(EXT2)", 100 * 1024 * 1024, 40 * 1024 * 1024};
  StoreMacro(ctx.reports.runMacros, nullptr, "Version", "QORVA");
  ctx.logs.store.Allocate(WorkFilePlace(ctx.run, ctx.config.settings), ctx.config.settings.statistics.filelist);
  ctx.logs.store.fileList = true;
  constexpr std::size_t kChunk = SessionRecord::kSize + FileRecord::kSize;
  const std::string_view records = input.substr(1);
  for (std::size_t at = 0; at + kChunk <= records.size(); at += kChunk) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(records.data() + at);
    CheckRecordRoundTrip<SessionRecord>(bytes, DecodeSession, EncodeSession);
    CheckRecordRoundTrip<FileRecord>(bytes + SessionRecord::kSize, DecodeFileRecord, EncodeFileRecord);
    SessionRecord session;
    DecodeSession(bytes, session);
    FileRecord file;
    DecodeFileRecord(bytes + SessionRecord::kSize, file);
    ctx.logs.store.PutSession(ctx.logs.store.sessionCount++, session);
    ctx.logs.store.AddFileRecord(session.remote, file);
  }
  ctx.logs.store.FlushSessions();
  try {
    WriteSectionReports(ctx);
  } catch (const FatalExit&) {
  }
  ctx.logs.store.Release();
}

// A binkd configuration, a NUL, then a log: a whole run with the
// failure-reason and silent-links reports, the links taken from the
// configuration.
inline void FeedFailuresAndSilentLinks(std::string_view input) {
  const auto [binkd, log] = SplitAtNul(input);
  FuzzRun run;
  run.Write("binkd.cfg", binkd);
  InstallFuzzStation(run, "statistics failures,silent\nbinkdconfig " + run.home.str() + "binkd.cfg\nlog " +
                              run.home.str() + "mailer.log\n");
  run.Write("mailer.log", log);
  RunQorva(run.ctx);
}

// A log through a whole run that draws the station's HTML page, with
// every report it shows.
inline void FeedHtmlPage(std::string_view log) {
  FuzzRun run;
  InstallFuzzStation(run, "statistics failures,silent,html\nlinks 2:5020/1 2:5020/118 1:2/3\nlog " +
                              run.home.str() + "mailer.log\n");
  run.Write("mailer.log", log);
  RunQorva(run.ctx);
}

}  // namespace qorva::test
