#pragma once
// Runs arbitrary bytes as a mailer log through the whole scan: the reader,
// the BinkD and third-mailer rewriters and the T-Mail extractor, with the
// file list, sysop and mailer texts on, then the leftover report. Shared by
// the fuzz target and the test that replays the inputs it found.
#include <cstdint>
#include <string>

#include "logs/binkd_rewriter.h"
#include "logs/logs_fixture.h"

namespace qorva::test {

inline void ScanLogBytes(const std::string& bytes) {
  LogsFixture fx(/*fileList=*/true);
  RunContext& ctx = fx.ctx();
  ctx.config.settings.statistics.sysop = true;
  ctx.config.settings.statistics.mailer = true;
  fx.WriteLog(bytes);
  ResetBinkdSlots(ctx);
  ScanLog(ctx);
  ReportBinkdLeftovers(ctx);
  ReleaseStore(ctx);
}

}  // namespace qorva::test
