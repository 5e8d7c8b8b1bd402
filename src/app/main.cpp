#include <cstdlib>
#include <string>

#include "app/driver.h"
#include "app/run_context.h"
#include "core/console_charset.h"
#include "platform/charset.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"

// Under the leak checker: glibc keeps the locale path list it builds when a
// locale is loaded from LOCPATH for the life of the process; that memory is
// the C library's, not a leak of the program.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }
#endif
#endif

int main(int argc, char** argv) {
  // A reader of the console output that goes away (qorva | head) must not
  // stop the run halfway through a report or a log cut: the console writes
  // then simply fail. The same holds for the file-size limit. SIGINT,
  // SIGTERM and SIGHUP end the run at its next safe point.
  qorva::InstallStopSignals();
  auto platform = qorva::MakePosixPlatform();
  qorva::RunContext ctx(*platform);
  // The console speaks the locale's character set; progress is drawn in
  // place only on a terminal, so a pipe or a scheduler's mail gets plain
  // finished lines.
  ctx.console.SetCharset(qorva::ConsoleCharset::ForCodeset(qorva::LocaleCodeset()));
  ctx.console.SetInPlace(platform->StdoutIsTerminal());
  // Warnings also go to standard error, where a scheduler's log of errors
  // keeps them, unless both streams lead to the same place anyway.
  ctx.console.SetCopyWarnings(!qorva::SameDestination(qorva::StandardOutput(), qorva::StandardError()));
  if (const char* home = std::getenv("QORVA_HOME")) ctx.run.homeVariable = home;
  if (const char* links = std::getenv("QORVA_FOLLOW_LINKS")) ctx.run.followLinks = links;
  if (argc > 0 && argv[0] != nullptr) {
    std::string self = argv[0];
    ctx.run.programFileName = self.substr(self.rfind('/') + 1);
  }
  for (int i = 1; i < argc; ++i) ctx.run.args.emplace_back(argv[i]);
  return qorva::RunQorva(ctx);
}
