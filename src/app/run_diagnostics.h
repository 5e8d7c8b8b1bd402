#pragma once
// The run's Diagnostics: its console, self-log and catalogue, and the
// run's fatal-error path (help hint, self-log line, exit code).
#include "core/diagnostics.h"

namespace qorva {

struct RunContext;

class RunDiagnostics final : public Diagnostics {
 public:
  explicit RunDiagnostics(RunContext& ctx) : ctx_(ctx) {}

  const MessageCatalogue& Catalogue() const override;
  void Show(std::string_view text) override;
  void ShowLine(std::string_view text) override;
  void Flush() override;
  bool Noting(int level) const override;
  void Note(int level, std::string_view text) override;
  void Poll() override;

 private:
  void FailWith(int entry) override;
  void FailWith(std::string_view text) override;
  void EndWith(std::string_view what, int dosError) override;

  RunContext& ctx_;
};

}  // namespace qorva
