#include "core/fatal.h"

#include "core/home_files.h"
#include "core/run_context.h"
#include "core/text.h"
#include "core/text_file.h"
#include "reports/system_macros.h"

namespace qorva {

namespace {

constexpr int kHelpHeadingEntry = 137;  // the help heading, shown without the error prefix
constexpr int kErrorPrefixEntry = 117;
constexpr int kHelpMissingEntry = 118;

// Shows the heading line, then every line of the help file, and gives back
// the catalogue.
void ShowHeadingAndHelp(RunContext& ctx, const std::string& heading) {
  ctx.console.EndLine();
  ctx.console.WriteLine("[?] " + heading);
  const std::string helpPath = FindHomeFile(ctx.run, std::string(kProductName) + ".hlp");
  TextFileReader help;
  if (!help.Open(helpPath, kMaxText)) {
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(kHelpMissingEntry) + ": " + helpPath);
  } else {
    std::string line;
    while (help.ReadLine(line)) ctx.console.WriteLine(ExpandSystemMacros(ctx, line, 1));
  }
  for (std::string& e : ctx.catalogue.entries) e.clear();
  ctx.console.RestoreCursor();
}

}  // namespace

[[noreturn]] void FatalError(RunContext& ctx, int entry) {
  if (entry == kHelpHeadingEntry) ShowHelp(ctx, 1);
  const std::string error = ctx.catalogue.Text(entry);
  ShowHeadingAndHelp(ctx, ctx.catalogue.Text(kErrorPrefixEntry) + ": " + error);
  throw FatalExit{1, error};
}

[[noreturn]] void FatalText(RunContext& ctx, std::string_view text) {
  ctx.catalogue.entries[0] = Cut(text, kMaxText);
  FatalError(ctx, 0);
}

[[noreturn]] void ShowHelp(RunContext& ctx, int exitCode) {
  ShowHeadingAndHelp(ctx, ctx.catalogue.Text(kHelpHeadingEntry));
  throw FatalExit{exitCode, {}, true};
}

[[noreturn]] void EndOnIoFailure(RunContext& ctx, std::string_view what, int dosError) {
  const std::string error = std::string(what) + ": #" + IntToText(dosError);
  ctx.console.EndLine();
  ctx.console.WriteLine("[?] " + error);
  ctx.console.RestoreCursor();
  throw FatalExit{dosError > 0 && dosError < 256 ? dosError : 1, error};
}

}  // namespace qorva
