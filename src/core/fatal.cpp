#include "core/fatal.h"

#include "core/run_context.h"

namespace qorva {

[[noreturn]] void FatalError(RunContext& ctx, int entry) {
  ctx.console.WriteLine("[?] " + ctx.catalogue.Text(entry));
  throw FatalExit{1};
}

[[noreturn]] void FatalText(RunContext& ctx, std::string_view text) {
  ctx.catalogue.entries[0] = std::string(text.substr(0, kCatalogueTextMax));
  FatalError(ctx, 0);
}

}  // namespace qorva
