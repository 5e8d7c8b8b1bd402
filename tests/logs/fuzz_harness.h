#pragma once
// Outside input of the log scan, fed to its parsers: any bytes as a mailer
// log through the whole scan, and T-Mail's language file, whose texts then
// recognize the fixture logs of all three formats. Shared by the fuzz
// targets and the tests that replay what they found.
#include <cstdint>
#include <string>
#include <string_view>

#include "logs/logs_fixture.h"
#include "support/fuzz_support.h"

namespace qorva::test {

// Scans the log bytes with the file list, sysop and mailer texts on.
inline void ScanWithFixture(LogsFixture& fx, const std::string& bytes) {
  RunContext& ctx = fx.ctx();
  ctx.config.settings.statistics.sysop = true;
  ctx.config.settings.statistics.mailer = true;
  fx.WriteLog(bytes);
  ScanLog(ctx);
  ctx.logs.store.Release();
}

// Arbitrary bytes as a mailer log: the reader, the BinkD and third-mailer
// rewriters and the T-Mail extractor.
inline void ScanLogBytes(const std::string& bytes) {
  LogsFixture fx(/*fileList=*/true);
  ScanWithFixture(fx, bytes);
}

// T-Mail's language file: its texts replace the built-in patterns, then the
// fixture logs are scanned with them.
inline void FeedTmailLanguage(std::string_view bytes) {
  LogsFixture fx(/*fileList=*/true);
  RunContext& ctx = fx.ctx();
  const std::string path = fx.dir.str() + "t-mail.lng";
  WriteFile(path, std::string(bytes));
  ctx.config.settings.language = path;
  LoadTmailPatterns(ctx.logs.patterns, ctx.config.settings.language, ctx.diagnostics, ctx.platform);
  ScanWithFixture(fx, FixtureLogs());
}

}  // namespace qorva::test
