#include "app/driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <vector>

#include "app/command_line.h"
#include "app/config_check.h"
#include "app/report_step.h"
#include "app/run_context.h"
#include "app/run_locks.h"
#include "app/section_log.h"
#include "archive/archive_export.h"
#include "archive/archive_run.h"
#include "config/aliases.h"
#include "config/compiled_config.h"
#include "config/section_settings.h"
#include "core/calendar.h"
#include "core/catalogue.h"
#include "core/download_list.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/home_files.h"
#include "core/run_stop.h"
#include "core/text.h"
#include "house/housekeeping.h"
#include "logs/line_source.h"
#include "logs/log_scan.h"
#include "logs/paged_store.h"
#include "logs/work_files.h"
#include "platform/file_calls.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "post/posting_pass.h"
#include "post/posting_record.h"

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

// A section's log whose maintenance waits for the posting at the end of a
// `multiline` run: its settings and what the scan found, as they were after
// the scan.
struct DeferredLog {
  int section = 0;
  SectionSettings settings;
  std::string logPath;
  LogChange change = LogChange::kNone;
  bool liveRead = true;
};

std::string Done(const RunContext& ctx, int entry) {
  return std::string("[") + kCheckMark + "] " + ctx.catalogue.Text(entry);
}

const SectionSettings& Settings(const RunContext& ctx) { return ctx.config.settings; }

// "Looking from dd/mm hh:mm:ss to dd/mm hh:mm:ss", the section's period.
std::string LookingFromText(const RunContext& ctx) {
  const SectionSettings& s = Settings(ctx);
  const MessageCatalogue& cat = ctx.catalogue;
  return cat.Text(kTextLookingFrom) + " " + s.periodStartDate + " " + s.periodStartTime + " " +
         cat.Text(kTextPeriodTo) + " " + s.periodEndDate + " " + s.periodEndTime;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "Can't write in the work directory" with the directory, the section and
// the error number: the sysop sees which directory of which section to fix.
std::string WorkDirectoryError(const RunContext& ctx, int dosError) {
  return ctx.catalogue.Text(kEntryWorkDirectory) + " " + ctx.run.workDirectory + ": " + ErrorReason(dosError) +
         " (" + ctx.catalogue.Text(kTextSectionLower) + " " + SectionLabel(ctx.run.currentSection) + ", #" +
         IntToText(dosError) + ")";
}

// A section whose `output` directory is missing is skipped: the other
// sections' reports are still made, and the exit code says one was not.
bool OutputDirectoryMissing(RunContext& ctx) {
  const SectionSettings& s = Settings(ctx);
  if (s.output.empty() || DirectoryExists(ctx.run.workDirectory)) return false;
  const std::string text = ctx.catalogue.Text(kTextOutputMissing) + " " + ctx.run.workDirectory + " (" +
                           ctx.catalogue.Text(kTextSectionLower) + " " + SectionLabel(ctx.run.currentSection) + ")";
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 1, text);
  ctx.run.sectionSkipped = true;
  return true;
}

// Creates and removes a test file; the section cannot run without a
// writable work directory. The file gets an unpredictable name, so nothing
// planted in the shared directory can stand in its way or be written to.
void TestWorkDirectory(RunContext& ctx) {
  TemporaryFile test;
  if (int err = test.Create(ctx.run.workDirectory, "qorva.t$t."); err != 0)
    FatalText(ctx, WorkDirectoryError(ctx, err));
}

void FinishSection(RunContext& ctx) {
  ctx.console.Write("  ] " + ctx.catalogue.Text(kEntrySectionDone) + "\r[");
  ctx.console.Flush();
  ctx.logs.store.Release();
  ctx.console.WriteLine(std::string(1, kCheckMark));
  ctx.console.WriteLine();
}

void PrepareSection(RunContext& ctx) {
  RunState& run = ctx.run;
  const SectionSettings& s = Settings(ctx);
  LoadAliases(ctx);
  bool startStore = !s.multiline || run.firstSection;
  if (startStore) ctx.logs.store.Allocate(WorkFilePlace(ctx.run, ctx.config.settings), ctx.config.settings.statistics.filelist);
  run.messageSerial = 0;
  run.graphicColumns = 24 * (s.graphic.wide ? 3 : 2) - 1;
  RemoveFile(WorkFileName(ctx.run, ctx.config.settings, '%'));
  RemoveFile(WorkFileName(ctx.run, ctx.config.settings, '#'));
  if (startStore) {
    ctx.logs.store.RemoveLeftoverWorkFiles();
    RemoveStaleTemporaries(run.workDirectory);
  }
  run.firstSection = false;
}

void RunReports(RunContext& ctx) {
  WriteSectionReports(ctx);
  PostSectionReports(ctx);
  ctx.run.postingLogs.clear();
  CreateFlagFiles(ctx, Settings(ctx).flag, ctx.post.posted);
  FinishSection(ctx);
}

void StartUp(RunContext& ctx) {
  RunState& run = ctx.run;
  run.kilo = 1024;
  run.lowerCaseUnits = false;
  run.sectionsProcessed = run.discardedSections = run.emptyLogs = 0;
  run.downloadListOpen = false;
  run.firstSection = true;
  run.workDirectoryFixed = false;
  run.firstEvaluation = true;
  SetRunMacro(ctx, "Version", std::string("\x10 ") + kVersionText + " \x11");
  run.messageSerial = 0;
  run.memoryAtStart = ctx.platform.AvailableMemory();
  run.programDirectory = WithTrailingSlash(ctx.platform.HomeDirectory());
  run.homeDirectory = HomeDirectoryFrom(run.homeVariable, run.programDirectory);
  run.downloadListPath = run.homeDirectory + "QORVA.Lst";
  // A check of the configuration writes nothing and waits for no run.
  if (run.checkOnly || run.listOnly) return;
  LockHomeDirectory(ctx);
  // Settled while the temporary file of a packet a stopped run was placing
  // is still there to tell.
  RecoverPostingRecord(ctx);
  RemoveStaleTemporaries(run.homeDirectory);
  RecoverDownloadList(ctx);
}

// Fixes the log path, the log name and the work directory of the section;
// false when the section names no log.
bool FixSectionPaths(RunContext& ctx) {
  RunState& run = ctx.run;
  const SectionSettings& s = Settings(ctx);
  run.logPath = s.log.empty() ? std::string() : ExpandPath(s.log);
  PathParts parts = SplitPath(run.logPath);
  run.logDirectory = parts.directory;
  if (!s.multiline || !run.workDirectoryFixed) {
    std::string work = s.output.empty() ? run.logDirectory : SlashPath(s.output);
    // A section without a log (the global one) and without `output` works
    // in the home directory; the current directory is whatever the
    // scheduler started the run in (often "/").
    if (work.empty()) work = run.homeDirectory;
    run.workDirectory = WithTrailingSlash(work);
    if (s.multiline) run.workDirectoryFixed = true;
  }
  run.logName = LowerCase(parts.name + parts.extension);
  // A section without a log has nothing to skip for a missing directory.
  if (!s.output.empty() && !DirectoryExists(run.workDirectory) && run.logName.empty()) return false;
  if (OutputDirectoryMissing(ctx)) return false;
  LockWorkDirectory(ctx);
  TestWorkDirectory(ctx);
  return !run.logName.empty();
}

// Combining the logs is a mode of the whole run, fixed by the global lines
// and the command line: sessions gathered under the combined names would
// otherwise never reach a report. A section that asks for it on its own
// lines is told and runs on its own.
void KeepRunMode(RunContext& ctx, int section, bool multiline) {
  SectionSettings& s = ctx.config.settings;
  if (s.multiline == multiline) return;
  s.multiline = multiline;
  const MessageCatalogue& cat = ctx.catalogue;
  const std::string text = cat.Text(kTextSection) + " " + IntToText(section) + ": " +
                           cat.Text(kTextMultilineGlobal) + "; " + cat.Text(kTextIgnoredHere);
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
}

// Only the file the mailer writes is cut, moved or deleted, never a
// rotated copy; a family whose live file is missing keeps its files.
bool LiveLogRead(const RunContext& ctx) { return ctx.logs.family.empty() || ctx.logs.family.back().live; }

// Log maintenance once the period's reports are safe: never after a failed
// posting, which leaves the log whole for the next run.
void MaintainLogUnlessPostingFailed(RunContext& ctx, bool liveRead) {
  if (ctx.post.failed) {
    const std::string text = "Posting failed: the log " + ctx.run.logPath + " is left as it is";
    ctx.console.WriteLine("[?] " + text);
    SelfLogWrite(ctx, 1, text);
    return;
  }
  if (liveRead) MaintainSectionLog(ctx);
}

void ProcessSection(RunContext& ctx, int section, bool multiline, std::vector<DeferredLog>& deferred) {
  RunState& run = ctx.run;
  StopIfSignalled(ctx);
  run.currentSection = section;
  EvaluateSection(ctx, section);
  run.firstEvaluation = false;
  // The combined reports of `multiline` post what all sections read.
  if (!multiline) run.postingLogs.clear();
  const SectionSettings& s = Settings(ctx);
  SelfLogOpen(ctx, s.selflog);
  KeepRunMode(ctx, section, multiline);
  if (!FixSectionPaths(ctx)) return;

  const MessageCatalogue& cat = ctx.catalogue;
  // The configuration the run reads, where the design shows the free
  // memory: on Linux that figure is the same cap on every machine.
  SelfLogWrite(ctx, 1, std::string(1, kSquare) + " " + cat.Text(kTextStarting) + " (" + run.configPath + ") " +
                           kVersionText + "/" + cat.Text(kEntryLanguageName));
  // The log is named as the configuration (or -s) writes it: the sysop
  // finds the line that set it, directory and case as written.
  ctx.console.WriteLine(Done(ctx, kEntrySectionStart) + " " + s.log);
  // With an archive the reports are made from it also when the log is gone.
  const bool logThere = LookForSectionLog(ctx);
  if (!logThere && s.archive.empty()) return;
  PrepareSection(ctx);
  ctx.console.WriteLine("[*] " + cat.Text(kTextRequired) +
                        RightAligned(IntToText(kMemoryRequired / 1024 + 155), 4) + "k");
  ctx.console.WriteLine("[*] " + LookingFromText(ctx));
  ctx.console.WriteLine("[*] " + cat.Text(kTextNodes) + " " + s.nodes);
  SelfLogWrite(ctx, 2, "[" + SectionLabel(section) + "] " + cat.Text(kTextProcessing) + " " + s.log);
  SelfLogWrite(ctx, 2, LookingFromText(ctx));
  SelfLogWrite(ctx, 3, cat.Text(kTextNodes) + " " + s.nodes);
  SelfLogWrite(ctx, 3, cat.Text(kTextMemoryRequired) +
                           RightAligned(IntToText(kMemoryRequired / 1024 + 130), 4) + "k");

  if (kMemoryRequired >= run.memoryAtStart) {
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kEntryNoMemory));
    FinishSection(ctx);
    return;
  }
  // What the scan found is what housekeeping reads of it.
  if (s.archive.empty()) {
    ctx.scan = ScanLog(ctx);
  } else if (!ScanWithArchive(ctx, logThere, ctx.scan)) {
    FinishSection(ctx);
    return;
  }
  run.postingLogs += LogPlaceText(run.logPath);
  // With an archive the scan committed its downloads together with it.
  if (run.downloadListOpen && s.archive.empty()) CommitDownloads(ctx, section);
  ++run.sectionsProcessed;
  int64_t processed = ctx.logs.scan.processedCount;
  uint32_t hundredths = ClockHundredths(ctx.platform.Now()) - run.runStart + 1;
  int64_t speed = std::llround(static_cast<double>(processed) * 100.0 / hundredths);
  ctx.console.WriteLine("[*] " + cat.Text(kTextProcessed) + " " + IntToText(processed) + ", " +
                        cat.Text(kTextSpeed) + " " + IntToText(speed) + " " + cat.Text(kTextEventsPerSecond));
  SelfLogWrite(ctx, 2, cat.Text(kTextNodesProcessed) + " " + IntToText(processed));
  if (s.multiline) {
    ctx.console.WriteLine();
    // The log is maintained once the combined reports are posted.
    deferred.push_back(DeferredLog{section, s, run.logPath, ctx.scan.change, LiveLogRead(ctx)});
    return;
  }
  RunReports(ctx);
  MaintainLogUnlessPostingFailed(ctx, LiveLogRead(ctx));
}

// The maintenance of the logs of a `multiline` run, after its posting.
void MaintainDeferredLogs(RunContext& ctx, std::vector<DeferredLog>& deferred) {
  if (deferred.empty()) return;
  const bool failed = ctx.post.failed;
  const SectionSettings global = ctx.config.settings;
  for (DeferredLog& log : deferred) {
    ctx.config.settings = std::move(log.settings);
    ctx.run.currentSection = log.section;
    ctx.run.logPath = log.logPath;
    ctx.scan.change = log.change;
    ctx.post.failed = failed;
    MaintainLogUnlessPostingFailed(ctx, log.liveRead);
  }
  deferred.clear();
  ctx.config.settings = global;
  ctx.run.currentSection = kGlobalSection;
}

// The exit code of a run that reached its end: a failed posting, then a
// skipped section, then a configuration problem.
int EndingCode(const RunState& run) {
  return run.postingFailed ? 4 : run.sectionSkipped ? 3 : run.configProblem ? 5 : 0;
}

void EndOfRun(RunContext& ctx, std::vector<DeferredLog>& deferred) {
  RunState& run = ctx.run;
  run.downloadListOpen = false;
  if (Settings(ctx).multiline) {
    run.currentSection = kGlobalSection;
    EvaluateSection(ctx, kGlobalSection);
    run.sectionsProcessed -= run.discardedSections;
    RunReports(ctx);
    MaintainDeferredLogs(ctx, deferred);
  }
  if (!UpdateDownloadCounters(ctx)) SelfLogWrite(ctx, 3, ctx.catalogue.Text(kTextCountersFailed));
  if (!ctx.config.cutlogList.empty() && run.postingFailed) {
    // The extra logs may hold what the failed posting was about.
    const std::string text = "Posting failed: the logs of cutlog are left as they are";
    ctx.console.WriteLine("[?] " + text);
    SelfLogWrite(ctx, 1, text);
  } else if (!ctx.config.cutlogList.empty()) {
    RunCutlogEntries(ctx);
    ctx.config.cutlogList.clear();
  }
  std::string closing = Done(ctx, kEntryRunDone);
  // The exit code the scheduler gets, so that the self-log alone tells a
  // run that went wrong.
  SelfLogWrite(ctx, 1, std::string(1, kSquare) + " " + ctx.catalogue.Text(kTextShutdown) + " (" +
                           ctx.catalogue.Text(kTextExitCode) + " " + IntToText(EndingCode(run)) + ")");
  ctx.console.WriteLine(closing + " " + ElapsedText(run.runStart, ClockHundredths(ctx.platform.Now())));
}

int RunProgram(RunContext& ctx) {
  if (WantsVersionOnly(ctx)) {
    ctx.console.WriteLine(kVersionText);
    return 0;
  }
  if (std::string file; WantsUtf8File(ctx, file)) return ShowReportInUtf8(ctx, file);
  if (WantsExport(ctx)) {
    // Standard error is the console then: each warning once.
    ctx.console.SetStream(stderr);
    ctx.console.SetCopyWarnings(false);
  }
  ReadRunModes(ctx);
  RunState& run = ctx.run;
  const bool checking = run.checkOnly || run.listOnly;
  if (run.quiet) ctx.console.SetShown(Console::Shown::kWarnings);
  if (checking) {
    // The check shows the problems in its own summary, after the sections.
    ctx.console.SetShown(Console::Shown::kNone);
    ctx.console.SetCopyWarnings(false);
    ctx.console.CollectWarnings();
    ctx.config.compiledInMemory = true;
  }
  StartUp(ctx);
  // The language file is read before the banner so that the banner speaks
  // its language; a refused file leaves the English one.
  const std::string languageFile = FindHomeFile(run, std::string(kProductName) + ".lng");
  const bool accepted = LoadCatalogue(ctx.catalogue, languageFile, run.memoryAtStart);
  ctx.console.WriteLine();
  ctx.console.WriteLine(std::string(kVersionText) + "  " + ctx.catalogue.Text(kTextBanner));
  if (!accepted) {
    const std::string text = "Can't accept language file";
    ctx.console.WriteLine(text);
    throw FatalExit{2, text + " " + languageFile};
  }
  ctx.console.HideCursor(ctx.platform.StdoutIsTerminal());
  // The language of the texts; the build is named by the banner's version.
  ctx.console.WriteLine(std::string("[") + kCheckMark + "] " + ctx.catalogue.Text(kTextLanguage) + " " +
                        ctx.catalogue.Text(kEntryLanguageName));

  // Without -c the configuration is the home's; its name is shown as it
  // stands on disk.
  run.configPath = ResolveCaseInsensitive(run.homeDirectory + kProductName + ".ctl");
  ParseCommandLine(ctx);
  std::string error = CompileConfig(ctx, run.configPath);
  if (!error.empty()) {
    // The configuration looked for in the program's directory may be
    // meant to lie in a home that the environment does not name.
    const bool named = std::any_of(run.options.begin(), run.options.end(),
                                   [](const CommandOption& o) { return o.letter == 'c'; });
    if (!named && run.homeVariable.empty() && !FileExists(ResolveCaseInsensitive(run.configPath)))
      error += " (" + ctx.catalogue.Text(kTextHomeNotSet) + ")";
    FatalText(ctx, error);
  }
  run.runStart = ClockHundredths(ctx.platform.Now());
  ctx.config.sectionSet.reset();

  run.currentSection = kGlobalSection;
  EvaluateSection(ctx, kGlobalSection);
  run.firstEvaluation = false;
  if (checking) return CheckConfiguration(ctx);
  if (!run.exportFormat.empty()) {
    RunExport(ctx, std::cout);
    ctx.console.RestoreCursor();
    return 0;
  }
  const bool multiline = Settings(ctx).multiline;
  if (multiline) ctx.console.WriteLine(Done(ctx, kEntryMultiline));

  // -n and -s replace the set while sections are evaluated; it is read
  // afresh for every number.
  std::vector<DeferredLog> deferred;
  for (int section = 0; section <= kGlobalSection; ++section)
    if (ctx.config.sectionSet.test(static_cast<std::size_t>(section)))
      ProcessSection(ctx, section, multiline, deferred);

  EndOfRun(ctx, deferred);
  // The run ended: what its sections posted is no longer needed to tell a
  // run after a stop what not to post again. A stop asked for until here
  // still counts as one.
  StopIfSignalled(ctx);
  ClearPostingRecord(ctx);
  ctx.console.RestoreCursor();
  return EndingCode(run);
}

}  // namespace

std::string ElapsedText(uint32_t startHundredths, uint32_t endHundredths) {
  uint32_t elapsed = (endHundredths - startHundredths + 1) / 100;
  CalendarRecord t = SecondsToDate(static_cast<int32_t>(elapsed));
  return IntToText(t.hour, 2) + ":" + IntToText(t.minute, 2) + ":" + IntToText(t.second, 2);
}

int RunQorva(RunContext& ctx) {
  // Every file the run changes is changed through its platform's calls.
  const ScopedFileCalls fileCalls(ctx.platform.Files());
  int exitCode = 1;
  bool failed = true;
  std::string reason;
  try {
    exitCode = RunProgram(ctx);
    failed = false;
  } catch (const FatalExit& e) {
    exitCode = e.exitCode;
    failed = !e.helpRequest;
    reason = e.message;
  } catch (const std::bad_alloc&) {
    ctx.console.SetCopyWarnings(false);  // the reason ends standard error below
    ctx.console.EndLine();
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kTextOutOfMemory));
  } catch (const std::exception& e) {
    ctx.console.SetCopyWarnings(false);
    ctx.console.EndLine();
    ctx.console.WriteLine(std::string("[?] ") + e.what());
  }
  // A run that ended early leaves no work files behind either.
  ctx.logs.store.Abandon();
  UnlockRunDirectories(ctx);
  ctx.console.RestoreCursor();
  // The reason is also the last line on standard error, where a
  // scheduler's log of errors keeps it apart from the help text.
  if (reason.empty()) reason = ctx.console.LastWarning();
  if (failed && !reason.empty()) ctx.console.WriteError(reason);
  return exitCode;
}

}  // namespace qorva
