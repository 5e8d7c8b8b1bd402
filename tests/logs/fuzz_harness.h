#pragma once
// Outside input of the log scan, fed to its parsers: any bytes as a mailer
// log through the whole scan, and T-Mail's language file, whose texts then
// recognize the fixture logs of all three formats. Shared by the fuzz
// targets and the tests that replay what they found.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "core/fuzz_harness.h"
#include "logs/log_family.h"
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

// Arbitrary bytes as a mailer log: the reader, the BinkD, third-mailer and
// T-Mail parsers and the session assembler.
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

// Rotated-member names and a gzip stream: the lines before the first NUL
// are names tried as members of the family of "binkd" (and of
// "binkd.log"); each that is one, and may name a file, is written into the
// log directory holding the bytes behind the NUL (compressed or not, as its
// name says, and as they come: a damaged gzip stream too). The family is
// then read as one log by a whole run with every report.
inline void FeedRotatedFamily(std::string_view input) {
  const auto [names, stream] = SplitAtNul(input);
  FuzzRun run;
  const std::string dir = run.home.str() + "logs/";
  std::filesystem::create_directory(dir);
  int written = 0;
  for (const std::string& name : SplitInput(names, '\n', 16)) {
    RotatedName parsed;
    const bool member = ParseRotatedName("binkd", name, parsed);
    ParseRotatedName("binkd.log", name, parsed);
    if (!member || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || written >= 8)
      continue;
    WriteFile(dir + name, std::string(stream));
    ++written;
  }
  WriteFile(dir + "binkd", FixtureLogs().substr(0, 4096));
  InstallFuzzStation(run, "log " + dir + "binkd rotated\n");
  RunQorva(run.ctx);
}

}  // namespace qorva::test
