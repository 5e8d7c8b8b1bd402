/*
 * Drives a whole run: RunQorva calls RunProgram and turns exceptions into exit codes. RunProgram
 * loads the language file, reads the command line and the configuration, evaluates the global
 * section, passes the selected sections one by one to ProcessSection and closes with EndOfRun. The
 * functions share their state through RunContext, above all ctx.run and the settings of the
 * section last evaluated. Normally a section allocates, reports and releases its own store; in
 * multiline mode the store is allocated once, later sections go on with it, and the reports wait
 * for EndOfRun.
 */
#include "core/driver.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "config/aliases.h"
#include "config/compiled_config.h"
#include "config/section_settings.h"
#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/command_line.h"
#include "core/fatal.h"
#include "core/open_log.h"
#include "core/run_context.h"
#include "core/text.h"
#include "house/housekeeping.h"
#include "logs/binkd_rewriter.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/work_files.h"
#include "platform/files.h"
#include "post/posting_pass.h"
#include "reports/macro_store.h"
#include "reports/reports.h"

namespace qorva {
namespace {

constexpr char kSquare = static_cast<char>(0xFE);  // "■" in code page 866
constexpr int kEntryLanguageName = 141;
constexpr int kEntryWorkDirectory = 142;
constexpr int kEntrySectionStart = 145;
constexpr int kEntryNoMemory = 146;
constexpr int kEntrySectionDone = 147;
constexpr int kEntryRunDone = 148;
constexpr int kEntryMultiline = 149;
constexpr int kDownloadMarkRecords = 256;
constexpr const char* kBanner = "  statistics for FidoNet mailer logs";

std::string Done(const RunContext& ctx, int entry) {
  return std::string("[") + kCheckMark + "] " + ctx.catalogue.Text(entry);
}

const SectionSettings& Settings(const RunContext& ctx) { return ctx.config.settings; }

// The period as "dd/mm hh:mm:ss to dd/mm hh:mm:ss".
std::string PeriodText(const SectionSettings& s) {
  return s.periodStartDate + " " + s.periodStartTime + " to " + s.periodEndDate + " " +
         s.periodEndTime;
}

// Text already as wide as the field comes back whole, which also keeps the unsigned subtraction
// from wrapping. The console figure 500000 / 1024 + 155 is 643, shown in width 4 as " 643".
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Writes the warnings the command line gave as soon as a self-log is named.
void FlushPendingSelfLogLines(RunContext& ctx) {
  // Lines stay pending until a self-log is bound and open, so a section without one loses nothing;
  // clearing them afterwards stops the next section from repeating them.
  if (ctx.run.pendingSelfLogLines.empty() || !ctx.selfLog.bound || ctx.selfLog.openFailed) return;
  for (const std::string& line : ctx.run.pendingSelfLogLines) SelfLogWrite(ctx, 2, line);
  ctx.run.pendingSelfLogLines.clear();
}

// Creates and removes the test file; the section cannot run without a
// writable work directory.
void TestWorkDirectory(RunContext& ctx) {
  std::string test = ctx.run.workDirectory + "qorva.t$t";
  // O_TRUNC without O_EXCL lets a test file left by an earlier run be reused instead of failing
  // the test.
  int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FatalError(ctx, kEntryWorkDirectory);
  ::close(fd);
  ::unlink(test.c_str());
}

// Record s of home directory + "QORVA.Dlc" := the section's mark.
void StoreDownloadMark(RunContext& ctx, int section) {
  std::string path = ResolveCaseInsensitive(ctx.run.homeDirectory + "QORVA.Dlc");
  // "r+b" changes one record in place and leaves the other sections' marks as they are; "w+b"
  // would empty the file.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) {
    f = std::fopen(path.c_str(), "w+b");
    if (f == nullptr) EndOnIoFailure(ctx, path, DosErrorFromErrno(errno));
    // A new file gets its full 4 * 256 = 1024 bytes at once, so every section's record exists
    // before one is overwritten.
    const std::string zeros(4 * kDownloadMarkRecords, '\0');
    if (std::fwrite(zeros.data(), 1, zeros.size(), f) != zeros.size()) {
      // The error number is taken before fclose, which may change errno.
      int err = DosErrorFromErrno(errno);
      std::fclose(f);
      EndOnIoFailure(ctx, path, err);
    }
  }
  // Shifting an unsigned copy keeps the bit pattern of a negative mark and gives the same byte
  // order on any host: 0x01020304 is stored as 04 03 02 01.
  uint32_t mark = static_cast<uint32_t>(ctx.run.downloadMark);
  char bytes[4] = {static_cast<char>(mark & 0xFF), static_cast<char>((mark >> 8) & 0xFF),
                   static_cast<char>((mark >> 16) & 0xFF), static_cast<char>((mark >> 24) & 0xFF)};
  // Section 3 starts at byte 12. The section must stay below 256, or the write would lengthen the
  // file.
  bool ok = std::fseek(f, 4L * section, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, f) == 4;
  int err = ok ? 0 : DosErrorFromErrno(errno);
  // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write; an
  // earlier error keeps its own number.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = DosErrorFromErrno(errno);
  }
  if (!ok) EndOnIoFailure(ctx, path, err);
}

void FinishSection(RunContext& ctx) {
  // The carriage return and "[" put the cursor between the brackets, so the check mark written
  // after ReleaseStore completes this same line as "[x] text", with the mark for x.
  ctx.console.Write("  ] " + ctx.catalogue.Text(kEntrySectionDone) + "\r[");
  ctx.console.Flush();
  ReleaseStore(ctx);
  ctx.console.WriteLine(std::string(1, kCheckMark));
  ctx.console.WriteLine();
}

void PrepareSection(RunContext& ctx) {
  RunState& run = ctx.run;
  const SectionSettings& s = Settings(ctx);
  LoadAliases(ctx);
  // In multiline mode only the first section to get this far starts a store and clears the session
  // files; doing it again would drop what earlier sections gathered. A section without a log never
  // gets here and so does not use up firstSection.
  bool startStore = !s.multiline || run.firstSection;
  if (startStore) AllocateStore(ctx);
  run.messageSerial = 0;
  // Gives 24 * 3 - 1 = 71 columns for a wide graphic and 24 * 2 - 1 = 47 otherwise.
  run.graphicColumns = 24 * (s.graphic.wide ? 3 : 2) - 1;
  int64_t size = 0;
  if (OpenLogShared(ctx, run.logDirectory + run.logName, true, size)) run.logSize = size;
  ::unlink(WorkFileName(ctx, '%').c_str());
  ::unlink(WorkFileName(ctx, '#').c_str());
  if (startStore) ClearSessionFiles(ctx);
  ResetBinkdSlots(ctx);
  run.firstSection = false;
}

// Runs once per section, or once from EndOfRun in multiline mode. FinishSection comes last because
// it releases the store.
void RunReports(RunContext& ctx) {
  WriteSectionReports(ctx);
  PostSectionReports(ctx);
  CreateFlagFiles(ctx, Settings(ctx).flag);
  FinishSection(ctx);
}

// Must run before ParseCommandLine, whose switches change defaults set here such as kilo, and
// before any path is built from homeDirectory.
void StartUp(RunContext& ctx) {
  RunState& run = ctx.run;
  run.kilo = 1024;
  run.lowerCaseUnits = false;
  run.sectionsProcessed = run.discardedSections = run.emptyLogs = 0;
  run.downloadListOpen = false;
  run.firstSection = true;
  run.workDirectoryFixed = false;
  run.firstEvaluation = true;
  StoreVariable(ctx, "Version", std::string("\x10 ") + kVersionText + " \x11");
  ctx.console.WriteLine();
  run.messageSerial = 0;
  ctx.console.WriteLine(std::string(kVersionText) + kBanner);
  // Measured once; ProcessSection compares this same figure with the required memory for each
  // section.
  run.memoryAtStart = ctx.platform.AvailableMemory();
  run.homeDirectory = WithTrailingSlash(ctx.platform.HomeDirectory());
  run.downloadListPath = run.homeDirectory + "QORVA.Lst";
  ::unlink(ResolveCaseInsensitive(run.downloadListPath).c_str());
}

// Fixes the log path, the log name and the work directory of the section;
// false when the section names no log.
bool FixSectionPaths(RunContext& ctx) {
  RunState& run = ctx.run;
  const SectionSettings& s = Settings(ctx);
  run.logPath = s.log.empty() ? std::string() : ExpandPath(s.log);
  PathParts parts = SplitPath(run.logPath);
  run.logDirectory = parts.directory;
  // In multiline mode the first directory chosen holds for the whole run, so the sections share
  // one set of work files.
  if (!s.multiline || !run.workDirectoryFixed) {
    // Without an output setting the work files go beside the log; a log path with no directory
    // part gives "./".
    std::string work = s.output.empty() ? run.logDirectory : SlashPath(s.output);
    if (work.empty()) work = ".";
    run.workDirectory = WithTrailingSlash(work);
    if (s.multiline) run.workDirectoryFixed = true;
  }
  TestWorkDirectory(ctx);
  // The lower-cased name still leads to the file, because OpenLogShared looks it up whatever its
  // case.
  run.logName = LowerCase(parts.name + parts.extension);
  return !run.logName.empty();
}

// Combining the logs is a mode of the whole run, fixed by the global lines
// and the command line: sessions gathered under the combined names would
// otherwise never reach a report. A section that asks for it on its own
// lines is told and runs on its own.
void KeepRunMode(RunContext& ctx, int section, bool multiline) {
  SectionSettings& s = ctx.config.settings;
  if (s.multiline == multiline) return;
  // This has to happen before FixSectionPaths and PrepareSection, which both choose by
  // s.multiline.
  s.multiline = multiline;
  const std::string text = "Section " + IntToText(section) +
                           ": multiline is set for the whole run by the global lines; ignored here";
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

void ProcessSection(RunContext& ctx, int section, bool multiline) {
  RunState& run = ctx.run;
  run.currentSection = section;
  EvaluateSection(ctx, section);
  run.firstEvaluation = false;
  // This is a reference to the live settings, so the checks of s.multiline below see the value
  // KeepRunMode puts back.
  const SectionSettings& s = Settings(ctx);
  // The self-log is opened before KeepRunMode so that the warning given there can reach the
  // section's own file.
  SelfLogOpen(ctx, s.selflog);
  FlushPendingSelfLogLines(ctx);
  KeepRunMode(ctx, section, multiline);
  if (!FixSectionPaths(ctx)) return;

  SelfLogWrite(ctx, 1, std::string(1, kSquare) + " Starting (" + IntToText(run.memoryAtStart) + ") " +
                           kVersionText + "/" + ctx.catalogue.Text(kEntryLanguageName));
  ctx.console.WriteLine(Done(ctx, kEntrySectionStart) + " " + run.logName);
  PrepareSection(ctx);
  ctx.console.WriteLine("[*] Required:" + RightAligned(IntToText(kMemoryRequired / 1024 + 155), 4) + "k");
  ctx.console.WriteLine("[*] Looking from " + PeriodText(s));
  ctx.console.WriteLine("[*] Nodes: " + s.nodes);
  std::string label = section == kGlobalSection ? "*" : IntToText(section);
  SelfLogWrite(ctx, 2, "[" + label + "] Processing: " + run.logName);
  SelfLogWrite(ctx, 2, "Looking from " + PeriodText(s));
  SelfLogWrite(ctx, 3, "Nodes: " + s.nodes);
  SelfLogWrite(ctx, 3, "Memory required:" + RightAligned(IntToText(kMemoryRequired / 1024 + 130), 4) + "k");

  // Memory exactly equal to the requirement is refused too; the section then ends without scan,
  // reports or log maintenance.
  if (kMemoryRequired >= run.memoryAtStart) {
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kEntryNoMemory));
    FinishSection(ctx);
    return;
  }
  ScanLog(ctx);
  // Follows the scan, which advances downloadMark; storing it earlier would save the old mark.
  if (run.downloadListOpen) StoreDownloadMark(ctx, section);
  ++run.sectionsProcessed;
  int64_t processed = ctx.logs.scan.processedCount;
  // The added 1 keeps the divisor above zero when no time has passed. 500 events after 249
  // hundredths give 50000 / 250 = 200 events/sec.
  uint32_t hundredths = ClockHundredths(ctx.platform.Now()) - run.runStart + 1;
  int64_t speed = std::llround(static_cast<double>(processed) * 100.0 / hundredths);
  ctx.console.WriteLine("[*] Processed: " + IntToText(processed) + ", speed: " + IntToText(speed) +
                        " events/sec");
  SelfLogWrite(ctx, 2, "Nodes processed: " + IntToText(processed));
  if (s.multiline) {
    ctx.console.WriteLine();
  } else {
    RunReports(ctx);
  }
  MaintainSectionLog(ctx);
}

void EndOfRun(RunContext& ctx) {
  RunState& run = ctx.run;
  run.downloadListOpen = false;
  // The settings are still those of the last section evaluated, but KeepRunMode has made their
  // multiline agree with the run's mode.
  if (Settings(ctx).multiline) {
    run.currentSection = kGlobalSection;
    // The combined reports need the global settings back in place of the last section's.
    EvaluateSection(ctx, kGlobalSection);
    run.sectionsProcessed -= run.discardedSections;
    RunReports(ctx);
  }
  if (!UpdateDownloadCounters(ctx)) SelfLogWrite(ctx, 3, "Error updating download counters!");
  if (!ctx.config.cutlogList.empty()) {
    RunCutlogEntries(ctx);
    ctx.config.cutlogList.clear();
  }
  ReportBinkdLeftovers(ctx);
  std::string closing = Done(ctx, kEntryRunDone);
  SelfLogWrite(ctx, 1, std::string(1, kSquare) + " Shutdown (" +
                           IntToText(ctx.platform.AvailableMemory()) + ")");
  ctx.console.WriteLine(closing + " " + ElapsedText(run.runStart, ClockHundredths(ctx.platform.Now())));
}

int RunProgram(RunContext& ctx) {
  // Answered before StartUp, so asking for the version does not delete the download list.
  if (WantsVersionOnly(ctx)) {
    ctx.console.WriteLine(kVersionText);
    return 0;
  }
  StartUp(ctx);
  RunState& run = ctx.run;
  std::string languageFile = ResolveCaseInsensitive(run.homeDirectory + "QORVA.lng");
  if (!LoadCatalogue(ctx.catalogue, languageFile, run.memoryAtStart)) {
    ctx.console.WriteLine("Can't accept language file");
    return 2;
  }
  // From here on each way out must restore the cursor: the normal end does it below, exceptions in
  // RunQorva.
  ctx.console.HideCursor(ctx.platform.StdoutIsTerminal());
  ctx.console.WriteLine(Done(ctx, kEntryLanguageName) + " (" + kBuildDate + ")");

  run.configPath = ResolveCaseInsensitive(run.homeDirectory + "QORVA.ctl");
  ParseCommandLine(ctx);
  std::string error = CompileConfig(ctx, run.configPath);
  if (!error.empty()) FatalText(ctx, error);
  // The clock starts after the configuration is read, so the speed figures leave that time out.
  run.runStart = ClockHundredths(ctx.platform.Now());
  // Emptied after compiling, so the loop below runs only sections selected by the evaluations that
  // follow.
  ctx.config.sectionSet.reset();

  run.currentSection = kGlobalSection;
  EvaluateSection(ctx, kGlobalSection);
  run.firstEvaluation = false;
  // Kept as a copy because evaluating a section can change the setting.
  const bool multiline = Settings(ctx).multiline;
  if (multiline) ctx.console.WriteLine(Done(ctx, kEntryMultiline));

  // -n and -s replace the set while sections are evaluated; it is read
  // afresh for every number.
  for (int section = 0; section <= kGlobalSection; ++section)
    if (ctx.config.sectionSet.test(static_cast<std::size_t>(section))) ProcessSection(ctx, section, multiline);

  EndOfRun(ctx);
  ctx.console.RestoreCursor();
  return 0;
}

}  // namespace

// Rounds down to whole seconds: from 1000 to 7299 is 6300 hundredths, shown as 00:01:03. Whole
// days are not shown, so 25 hours read 01:00:00.
std::string ElapsedText(uint32_t startHundredths, uint32_t endHundredths) {
  uint32_t elapsed = (endHundredths - startHundredths + 1) / 100;
  CalendarRecord t = SecondsToDate(static_cast<int32_t>(elapsed));
  return IntToText(t.hour, 2) + ":" + IntToText(t.minute, 2) + ":" + IntToText(t.second, 2);
}

// FatalExit does not derive from std::exception and needs its own handler; its text has already
// been shown, so only the code is passed on. bad_alloc must be caught before std::exception, its
// base. Both of these end with exit code 1.
int RunQorva(RunContext& ctx) {
  try {
    return RunProgram(ctx);
  } catch (const FatalExit& e) {
    ctx.console.RestoreCursor();
    return e.exitCode;
  } catch (const std::bad_alloc&) {
    ctx.console.WriteLine("[?] Out of memory");
  } catch (const std::exception& e) {
    ctx.console.WriteLine(std::string("[?] ") + e.what());
  }
  ctx.console.RestoreCursor();
  return 1;
}

}  // namespace qorva
