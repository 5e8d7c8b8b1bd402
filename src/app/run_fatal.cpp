#include "app/run_fatal.h"

#include "app/run_context.h"
#include "config/section_settings.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/home_files.h"
#include "core/self_log.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"
#include "reports/system_macros.h"

namespace qorva {

namespace {

constexpr int kHelpHeadingEntry = 137;  // the help heading, shown without the error prefix
constexpr int kErrorPrefixEntry = 117;
constexpr int kHelpMissingEntry = 118;

// Every line of the help file; without it the usage line (entry 137) and
// where the help file was looked for.
void ShowHelpFile(RunContext& ctx) {
  const std::string helpPath = FindHomeFile(ctx.run, std::string(kProductName) + ".hlp");
  TextFileReader help;
  if (!help.Open(helpPath, kMaxText)) {
    ctx.console.WriteLine(ctx.catalogue.Text(kHelpHeadingEntry));
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kHelpMissingEntry) + ": " + helpPath);
  } else {
    std::string line;
    while (help.ReadLine(line)) ctx.console.WriteLine(ExpandSystemMacros(ctx, line, 1));
  }
}

// Gives back the catalogue and shows the cursor again: the run ends.
void EndOfTexts(RunContext& ctx) {
  for (std::string& e : ctx.catalogue.entries) e.clear();
  ctx.console.RestoreCursor();
}

}  // namespace

[[noreturn]] void RunFatalError(RunContext& ctx, int entry) {
  if (entry == kHelpHeadingEntry) ShowHelp(ctx, 1);
  const std::string error = ctx.catalogue.Text(entry);
  const std::string line = ctx.catalogue.Text(kErrorPrefixEntry) + ": " + error;
  // The reason ends the error stream anyway, and a check that shows
  // nothing until its summary still shows why it ended.
  ctx.console.SetCopyWarnings(false);
  if (ctx.console.shown() == Console::Shown::kNone) ctx.console.SetShown(Console::Shown::kWarnings);
  ctx.console.EndLine();
  ctx.console.WriteLine("[?] " + line);
  // A check writes nothing, its self-log included.
  if (!ctx.run.checkOnly && !ctx.run.listOnly) SelfLogFatal(ctx, ctx.config.settings.selflog, line);
  // At a terminal the sysop may want the options at once; a scheduler's
  // mail gets the reason and where to look, not the whole help text.
  if (ctx.platform.StdoutIsTerminal()) {
    ShowHelpFile(ctx);
  } else {
    ctx.console.WriteLine(ctx.catalogue.Text(kTextSeeHelp) + " " + ctx.run.programFileName + " --help");
  }
  EndOfTexts(ctx);
  throw FatalExit{1, error};
}

[[noreturn]] void RunFatalText(RunContext& ctx, std::string_view text) {
  ctx.catalogue.entries[0] = Cut(text, kMaxText);
  RunFatalError(ctx, 0);
}

[[noreturn]] void ShowHelp(RunContext& ctx, int exitCode) {
  ctx.console.EndLine();
  ShowHelpFile(ctx);
  EndOfTexts(ctx);
  throw FatalExit{exitCode, {}, true};
}

[[noreturn]] void RunEndOnIoFailure(RunContext& ctx, std::string_view what, int dosError) {
  // The reason in the system's words with its number: "No space left on
  // device (#101)".
  const std::string error = std::string(what) + ": " + DosErrorText(dosError);
  ctx.console.SetCopyWarnings(false);
  ctx.console.EndLine();
  ctx.console.WriteLine("[?] " + error);
  SelfLogFatal(ctx, ctx.config.settings.selflog, error);
  ctx.console.RestoreCursor();
  throw FatalExit{dosError > 0 && dosError < 256 ? dosError : 1, error};
}

}  // namespace qorva
