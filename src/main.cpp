#include <string>

#include "core/driver.h"
#include "core/run_context.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // A reader of the console output that goes away (qorva | head) must not
  // stop the run halfway through a report or a log cut: the console writes
  // then simply fail. The same holds for the file-size limit. SIGINT,
  // SIGTERM and SIGHUP end the run at its next safe point.
  qorva::InstallStopSignals();
  auto platform = qorva::MakePosixPlatform();
  qorva::RunContext ctx(*platform);
  ctx.console.SetUtf8(qorva::LocaleWantsUtf8());
  if (argc > 0 && argv[0] != nullptr) {
    std::string self = argv[0];
    ctx.run.programFileName = self.substr(self.rfind('/') + 1);
  }
  for (int i = 1; i < argc; ++i) ctx.run.args.emplace_back(argv[i]);
  return qorva::RunQorva(ctx);
}
