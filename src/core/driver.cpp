#include "core/driver.h"

#include "core/fatal.h"
#include "core/run_context.h"

namespace qorva {

int RunQorva(RunContext& ctx) {
  try {
    ctx.console.WriteLine();
    ctx.console.WriteLine(kVersionText);
    return 0;
  } catch (const FatalExit& e) {
    ctx.console.RestoreCursor();
    return e.exitCode;
  }
}

}  // namespace qorva
