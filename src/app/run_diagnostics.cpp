/*
 * Carries the calls that subsystems make through the Diagnostics interface to the run's console,
 * self-log, catalogue and fatal-error functions, with a reference to the run as its only state.
 */
#include "app/run_diagnostics.h"

#include "app/run_context.h"
#include "app/run_fatal.h"
#include "core/run_stop.h"
#include "core/self_log.h"

namespace qorva {

const MessageCatalogue& RunDiagnostics::Catalogue() const { return ctx_.catalogue; }

void RunDiagnostics::Show(std::string_view text) { ctx_.console.Write(text); }

void RunDiagnostics::ShowLine(std::string_view text) { ctx_.console.WriteLine(text); }

// With the self-log at level 2, levels 1 and 2 pass and level 3 does not.
bool RunDiagnostics::Noting(int level) const { return ctx_.selfLog.level >= level; }

void RunDiagnostics::Note(int level, std::string_view text) { SelfLogWrite(ctx_, level, text); }

void RunDiagnostics::FailWith(int entry) { RunFatalError(ctx_, entry); }

void RunDiagnostics::FailWith(std::string_view text) { RunFatalText(ctx_, text); }

void RunDiagnostics::EndWith(std::string_view what, int dosError) {
  RunEndOnIoFailure(ctx_, what, dosError);
}

void RunDiagnostics::Flush() { ctx_.console.Flush(); }

void RunDiagnostics::Poll() { StopIfSignalled(*this); }

}  // namespace qorva
