#include <string>

#include "core/driver.h"
#include "core/run_context.h"

int main(int argc, char** argv) {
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
