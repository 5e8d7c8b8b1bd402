#include "config/aliases.h"

#include "config/address.h"
#include "config/config_run.h"
#include "core/crc32.h"
#include "core/diagnostics.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"

namespace qorva {

void LoadAliases(ConfigRun& ctx) {
  AliasTable& table = ctx.config.aliases;
  table = AliasTable{};
  ctx.config.maskCache.valid = false;  // masks may name aliases
  const std::string& name = ctx.config.settings.aliases;
  if (name.empty()) return;
  const auto cannotRead = [&ctx] {
    ctx.diagnostics.ShowLine("[?] " + ctx.catalogue.Text(134));
    ctx.diagnostics.Note(2, ctx.catalogue.Text(134));
  };
  TextFileReader file;
  if (!file.Open(SlashPath(name), kMaxText)) {
    cannotRead();
    return;
  }
  static const CharSet kWordEnd = MakeCharSet(" \t;");
  table.entries.reserve(kMaxAliases);
  std::string line;
  while (table.entries.size() < kMaxAliases && file.ReadLine(line)) {
    CutInPlace(line, kMaxText);
    std::size_t pos = 0;
    const std::string word = NextWord(line, pos, kWordEnd);
    if (word.empty()) continue;
    AliasEntry entry;
    entry.name = Cut(Trim(std::string_view(line).substr(pos)), kAliasNameMax);
    // A line without a name would show an empty text in place of the
    // address; it is left out.
    if (entry.name.empty()) continue;
    const std::string full = CompleteAddressWord(ctx.config.defaultAddress, word);
    entry.address = ParseAddress(ctx.config, full, AddressMode::kPlain).address;
    entry.key = Crc32(kCrcStart, LowerCase(entry.name));
    const std::size_t index = table.entries.size();
    table.byKey.emplace(entry.key, index);  // keeps the first entry of a key
    table.byAddress.emplace(PackAddress(entry.address), index);
    table.entries.push_back(std::move(entry));
  }
  // A name that opens but cannot be read (a directory) is no aliases file.
  if (file.Failed()) cannotRead();
}

}  // namespace qorva
