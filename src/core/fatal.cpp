#include "core/fatal.h"

#include "core/run_context.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"
#include "reports/system_macros.h"

namespace qorva {

namespace {
constexpr int kHelpHeadingEntry = 137;  // the help heading, shown without the error prefix
}

[[noreturn]] void FatalError(RunContext& ctx, int entry) {
  std::string text = "[?] ";
  if (entry != kHelpHeadingEntry) text += ctx.catalogue.Text(117) + ": ";
  ctx.console.WriteLine(text + ctx.catalogue.Text(entry));

  TextFileReader help;
  if (!help.Open(ResolveCaseInsensitive(ctx.run.homeDirectory + "QORVA.hlp"), kMaxText)) {
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(118) + ": " + std::string(kProductName) + ".HLP");
  } else {
    std::string line;
    while (help.ReadLine(line)) ctx.console.WriteLine(ExpandSystemMacros(ctx, line, 1));
  }
  for (std::string& e : ctx.catalogue.entries) e.clear();
  ctx.console.RestoreCursor();
  throw FatalExit{1};
}

[[noreturn]] void FatalText(RunContext& ctx, std::string_view text) {
  ctx.catalogue.entries[0] = Cut(text, kCatalogueTextMax);
  FatalError(ctx, 0);
}

[[noreturn]] void EndOnIoFailure(RunContext& ctx, std::string_view what, int dosError) {
  ctx.console.WriteLine("[?] " + std::string(what) + ": #" + IntToText(dosError));
  ctx.console.RestoreCursor();
  throw FatalExit{dosError > 0 && dosError < 256 ? dosError : 1};
}

}  // namespace qorva
