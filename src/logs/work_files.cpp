#include "logs/work_files.h"

#include "core/run_context.h"

namespace qorva {

std::string WorkFileName(const RunContext& ctx, char letter) {
  return ctx.run.workDirectory + "qorva." + std::string(1, letter);
}

}  // namespace qorva
