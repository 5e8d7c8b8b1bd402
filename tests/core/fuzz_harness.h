#pragma once
// Outside input of the run driver, fed to its parsers: the language file,
// the command line and the download marks file "QORVA.Dlc". A whole run in
// process takes the place of the program where the input only matters in
// one. Shared by the fuzz targets and the tests that replay what they found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "config/fuzz_harness.h"
#include "app/command_line.h"
#include "support/fuzz_support.h"

namespace qorva::test {

// A home directory with the built language, help and template files, a log
// of all three formats and a configuration that makes every report; `extra`
// adds configuration lines.
inline void InstallFuzzStation(FuzzRun& run, const std::string& extra) {
  InstallHomeFiles(run.home.path());
  run.Write("mailer.log", FixtureLogs());
  const std::string home = run.home.str();
  run.Write("QORVA.ctl", "address 2:5020/9999\n"
                         "statistics total,summary,graphic,filelist,cps,disk,sysop,mailer\n"
                         "selflog " + home + "qorva.log debug\n" + extra);
  run.tc.platform.drives['C'] = DriveInfo{true, "/", "(EXT2)", 100 * 1024 * 1024, 40 * 1024 * 1024};
}

// A language file: loaded and, when accepted, used for a whole run.
inline void FeedLanguageFile(std::string_view bytes) {
  FuzzRun run;
  MessageCatalogue catalogue;
  const std::string path = run.Write("candidate.lng", bytes);
  if (!LoadCatalogue(catalogue, path, 16 * 1024 * 1024)) return;
  InstallFuzzStation(run, "log " + run.home.str() + "mailer.log\n");
  run.Write("QORVA.lng", bytes);
  RunQorva(run.ctx);
}

// Command-line arguments separated by NUL, checked and applied to the
// evaluation of a configuration with two sections. The configuration read
// is always the home directory's, whatever "-c" names.
inline void FeedCommandLine(std::string_view input) {
  FuzzRun run;
  RunContext& ctx = run.ctx;
  ctx.run.args = SplitInput(input, '\0', 32);
  const std::string config = run.Write(
      "QORVA.ctl", "address 2:5020/9999\nstatistics total,summary,graphic,cps\n[1] log a.log\n[2] log b.log\n");
  WantsVersionOnly(ctx);
  try {
    ParseCommandLine(ctx);
  } catch (const FatalExit&) {
    return;
  }
  if (!CompileConfig(ctx, config).empty()) return;
  EvaluateAllSections(ctx);
}

// A section number byte, then the bytes of "QORVA.Dlc": a whole run whose
// section counts the files it sends against that mark and stores the mark
// again.
inline void FeedDownloadMark(std::string_view input) {
  if (input.empty()) return;
  FuzzRun run;
  const std::string home = run.home.str();
  const std::string section = "[" + std::to_string(static_cast<uint8_t>(input[0]) % 254) + "] ";
  InstallFuzzStation(run, "dirlist " + home + "files.lst\n" + section + "log " + home + "mailer.log\n");
  run.Write("QORVA.Dlc", input.substr(1));
  RunQorva(run.ctx);
}

}  // namespace qorva::test
