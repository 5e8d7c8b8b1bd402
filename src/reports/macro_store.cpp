#include "reports/macro_store.h"

#include "core/crc32.h"
#include "core/fixed_texts.h"
#include "core/run_context.h"
#include "core/text.h"

namespace qorva {

namespace {

constexpr int kDebugLevel = 4;

MacroEntry* FindEntry(MacroStore& store, uint32_t key) {
  for (MacroEntry& entry : store.entries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

}  // namespace

uint32_t MacroKey(std::string_view name) { return Crc32(kCrcStart, LowerCase(name)); }

void StoreVariable(RunContext& ctx, std::string_view name, std::string_view value) {
  MacroStore& store = ctx.reports.macros;
  const uint32_t key = MacroKey(name);
  if (MacroEntry* entry = FindEntry(store, key)) {
    entry->value = Cut(value, kMacroValueMax);
    return;
  }
  if (store.entries.size() >= kMacroCapacity) {
    std::string line = "[?] " + ctx.catalogue.Text(kTextCannotStore) + " \"";
    line.append(name);
    line += '"';
    ctx.console.WriteLine(line);
    return;
  }
  if (store.entries.capacity() < kMacroCapacity) store.entries.reserve(kMacroCapacity);
  store.entries.push_back(MacroEntry{key, Cut(value, kMacroValueMax)});
  if (ctx.selfLog.level == kDebugLevel) {
    std::string line = "[>] Storing \"";
    line += store.entries.back().value;
    line += "\" -> ";
    line.append(name);
    line += " (" + std::to_string(store.entries.size()) + ")";
    ctx.console.WriteLine(line);
  }
}

std::optional<std::string> LookupVariable(const RunContext& ctx, std::string_view name) {
  const uint32_t key = MacroKey(name);
  for (const MacroEntry& entry : ctx.reports.macros.entries) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

}  // namespace qorva
