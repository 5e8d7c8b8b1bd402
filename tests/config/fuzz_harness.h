#pragma once
// Outside input of the configuration subsystem, fed to its parsers: the
// configuration text, the compiled "QORVA.bin" read back after damage,
// period texts and address masks, and the aliases file. A fatal end is a
// correct answer to a bad input; anything else thrown, a crash or a report
// of the sanitizers is a fault. Shared by the fuzz targets and the tests
// that replay what they found.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/address.h"
#include "config/binkd_nodes.h"
#include "config/aliases.h"
#include "config/compiled_config.h"
#include "config/period.h"
#include "config/section_settings.h"
#include "core/fatal.h"
#include "support/fuzz_support.h"

namespace qorva::test {

// Evaluates the global section and then every section the configuration
// names, as the driver does; stops at a fatal end. T-Mail's language file is
// left to its own harness (a fuzzed name could point anywhere).
inline void EvaluateAllSections(RunContext& ctx) {
  ctx.run.firstEvaluation = false;
  try {
    EvaluateSection(ctx, kGlobalSection);
    for (int section = 0; section < kGlobalSection; ++section) {
      if (ctx.config.sectionSet.test(static_cast<std::size_t>(section))) EvaluateSection(ctx, section);
    }
  } catch (const FatalExit&) {
  }
}

// Configuration text through the compiler and the evaluation of its sections.
inline void FeedConfigText(std::string_view text) {
  FuzzRun run;
  const std::string path = run.Write("QORVA.ctl", text);
  if (!CompileConfig(run.ctx, path).empty()) return;
  EvaluateAllSections(run.ctx);
}

// A configuration text, a NUL, then the damage done to its compiled form
// before it is read back: the first byte keeps that many 255ths of the file
// (none: the whole file), each following pair of bytes adds its second byte
// to the byte at the offset its first byte gives (scaled to the file size).
inline void FeedDamagedCompiledConfig(std::string_view input) {
  const auto [text, damage] = SplitAtNul(input);
  FuzzRun run;
  const std::string path = run.Write("QORVA.ctl", text);
  if (!CompileConfig(run.ctx, path).empty()) return;
  std::string bin = ReadFile(run.home.path() / "QORVA.bin");
  if (!damage.empty()) {
    const auto keep = static_cast<std::size_t>(static_cast<uint8_t>(damage[0]));
    bin.resize(bin.size() * keep / 255);
    for (std::size_t i = 1; i + 1 < damage.size() && !bin.empty(); i += 2) {
      const std::size_t at = bin.size() * static_cast<uint8_t>(damage[i]) / 256;
      bin[at] = static_cast<char>(bin[at] + damage[i + 1]);
    }
  }
  run.Write("QORVA.bin", bin);
  EvaluateAllSections(run.ctx);
}

// The first line a period text, every further line an address or a mask
// list: parsed in both modes, completed from the default address, matched
// against addresses of every kind and shown as text.
inline void FeedPeriodAndMasks(std::string_view input) {
  FuzzRun run;
  RunContext& ctx = run.ctx;
  const std::vector<std::string> lines = SplitInput(input, '\n', 64);
  try {
    NormaliseDateTime(lines[0], run.tc.platform.now);
    ParsePeriod(ctx, lines[0], "period ");
    EvaluatePeriod(ctx.config.settings, run.tc.platform.now);
  } catch (const FatalExit&) {
    ctx.catalogue = BuiltCatalogue();  // a fatal end gives the catalogue back
  }
  ctx.config.defaultAddress = FtnAddress{2, 5020, 9999, 0};
  const FtnAddress probes[] = {{2, 5020, 1042, 0}, {2, 5020, 1042, 12345}, {}, {-1, 0, 0, 0},
                               {-2, 0, 0, 0},      {-3, 0, 0, 0},           {32767, -32768, 9, 99}};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    for (AddressMode mode : {AddressMode::kPlain, AddressMode::kMask}) {
      const ParsedAddress parsed = ParseAddress(ctx.config, line, mode);
      AddressText(ctx, parsed.address, true, true);
      AddressKey(ctx.catalogue, parsed.address);
    }
    CompleteAddressWord(ctx.config.defaultAddress, line);
    for (const FtnAddress& probe : probes) {
      MatchAddressMask(ctx.config, probe, line);
      MatchMaskList(ctx.config, probe, line);
    }
  }
}

// An aliases file, loaded, then every name looked up, shown and used in a
// mask list.
inline void FeedAliasesFile(std::string_view bytes) {
  FuzzRun run;
  RunContext& ctx = run.ctx;
  ctx.config.defaultAddress = FtnAddress{2, 5020, 9999, 0};
  ctx.config.settings.aliases = run.Write("aliases.txt", bytes);
  LoadAliases(ctx);
  for (const AliasEntry& entry : ctx.config.aliases.entries) {
    FtnAddress found;
    LookupAliasName(ctx.config, entry.name, found);
    AddressText(ctx, entry.address, false, true);
    ParseAddress(ctx.config, entry.name, AddressMode::kMask);
    MatchMaskList(ctx.config, found, "* !" + entry.name);
  }
}

// binkd's configuration with its includes: the input's pieces, separated
// by NUL, are the files f0.cfg, f1.cfg, ... of one directory, f0.cfg the one
// `binkdconfig` names; the links are read from them (each file once, within
// the bounds on files and lines) and from a `links` line of the last piece.
inline void FeedBinkdConfigTree(std::string_view input) {
  FuzzRun run;
  const std::vector<std::string> files = SplitInput(input, '\0', 16);
  for (std::size_t i = 0; i < files.size(); ++i) run.Write("f" + std::to_string(i) + ".cfg", files[i]);
  std::string links = files.back().substr(0, files.back().find('\n'));
  std::replace(links.begin(), links.end(), ';', ' ');
  const std::string path = run.Write("QORVA.ctl", "address 2:5020/9999\nstatistics silent\nbinkdconfig " +
                                                      run.home.str() + "f0.cfg\nlinks " + links + "\n");
  if (!CompileConfig(run.ctx, path).empty()) return;
  EvaluateAllSections(run.ctx);
  const ExpectedLinks found = ReadExpectedLinks(run.ctx.config);
  if (found.addresses.size() > static_cast<std::size_t>(kMaxBinkdLines) * 2) std::abort();
}

}  // namespace qorva::test
