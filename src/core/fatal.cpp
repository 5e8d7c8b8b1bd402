/*
 * Hands each way of ending the run to Diagnostics; being noreturn, these functions rely on its
 * calls never coming back.
 */
#include "core/fatal.h"

#include "core/diagnostics.h"

namespace qorva {

[[noreturn]] void FatalError(Diagnostics& diagnostics, int entry) { diagnostics.Fail(entry); }

[[noreturn]] void FatalText(Diagnostics& diagnostics, std::string_view text) { diagnostics.Fail(text); }

[[noreturn]] void EndOnIoFailure(Diagnostics& diagnostics, std::string_view what, int dosError) {
  diagnostics.EndOnIoFailure(what, dosError);
}

}  // namespace qorva
