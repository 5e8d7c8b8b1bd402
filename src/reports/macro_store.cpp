/*
 * Keeps named values in a table and finds them by a hash of the lower-cased name. Storing first
 * tries a small cache of recent spellings, then the 256-place index, and only then appends an
 * entry. The index holds each entry's number plus one, with 0 for a free place. Entries are
 * overwritten or appended here, not moved to another slot, so a bound variable can keep the slot
 * it found and write to it directly.
 */
#include "reports/macro_store.h"

#include <algorithm>

#include "core/catalogue.h"
#include "core/crc32.h"
#include "core/diagnostics.h"
#include "core/fixed_texts.h"

namespace qorva {

namespace {

constexpr int kDebugLevel = 4;

// Folds the four bytes of the key into one by exclusive or: 0x12345678 gives 0x78 ^ 0x56 ^ 0x34 ^
// 0x12 = 8.
std::size_t IndexPosition(uint32_t key) { return (key ^ (key >> 8) ^ (key >> 16) ^ (key >> 24)) & 255; }

// Registers a new entry's slot under its key. The index has room for more
// than twice the entries, so a free position is always found.
void IndexSlot(MacroStore& store, uint32_t key, std::size_t slot) {
  std::size_t at = IndexPosition(key);
  while (store.slotByKey[at] != 0) at = (at + 1) & 255;
  store.slotByKey[at] = static_cast<uint8_t>(slot + 1);
}

// Names longer than this are not remembered (none of the reports' names is).
constexpr std::size_t kRecentNameMax = 32;

MacroStore::RecentName& RecentEntry(MacroStore& store, std::string_view name) {
  // The mask needs a cache size that is a power of two; an empty name has no first or last
  // character to read.
  const std::size_t at =
      name.empty() ? 0
                   : (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                      static_cast<unsigned char>(name.back())) & (store.recentNames.size() - 1);
  return store.recentNames[at];
}

// The slot of a name stored before, found by the name itself; -1 when the
// name is not remembered.
int RecentSlot(MacroStore& store, std::string_view name) {
  const MacroStore::RecentName& recent = RecentEntry(store, name);
  // Letter case counts here but not in the key, so another spelling misses the cache and is still
  // found by key.
  return recent.slot >= 0 && recent.name == name ? recent.slot : -1;
}

void RememberName(MacroStore& store, std::string_view name, int slot) {
  if (name.size() > kRecentNameMax) return;
  MacroStore::RecentName& recent = RecentEntry(store, name);
  recent.name.assign(name.data(), name.size());
  recent.slot = slot;
}

}  // namespace

uint32_t MacroKey(std::string_view name) { return Crc32LowerCase(kCrcStart, name); }

// Probes as IndexSlot does and stops at the first free place, so clearing a single place would
// hide entries behind it. Only keys are compared: names with equal keys share a slot.
int FindMacroSlot(const MacroStore& store, uint32_t key) {
  for (std::size_t at = IndexPosition(key);; at = (at + 1) & 255) {
    const int slot = store.slotByKey[at] - 1;
    if (slot < 0) return -1;
    if (store.entries[static_cast<std::size_t>(slot)].key == key) return slot;
  }
}

void StoreMacro(MacroStore& store, Diagnostics* diagnostics, std::string_view name, std::string_view value) {
  int slot = RecentSlot(store, name);
  uint32_t key = 0;
  if (slot < 0) {
    key = MacroKey(name);
    slot = FindMacroSlot(store, key);
    if (slot >= 0) RememberName(store, name, slot);
  }
  if (slot >= 0) {
    store.entries[static_cast<std::size_t>(slot)].Assign(value);
    return;
  }
  // Only new names get here, so a full table still takes new values for the names it holds.
  if (store.entries.size() >= kMacroCapacity) {
    if (diagnostics == nullptr) return;
    std::string line = "[?] " + diagnostics->Catalogue().Text(kTextCannotStore) + " \"";
    line.append(name);
    line += '"';
    diagnostics->ShowLine(line);
    return;
  }
  if (store.entries.capacity() < kMacroCapacity) store.entries.reserve(kMacroCapacity);
  store.entries.emplace_back().key = key;
  store.entries.back().Assign(value);
  IndexSlot(store, key, store.entries.size() - 1);
  RememberName(store, name, static_cast<int>(store.entries.size() - 1));
  if (diagnostics != nullptr && diagnostics->Noting(kDebugLevel)) {
    std::string line = "[>] Storing \"";
    line += store.entries.back().Value();
    line += "\" -> ";
    line.append(name);
    line += " (" + std::to_string(store.entries.size()) + ")";
    diagnostics->ShowLine(line);
  }
}

std::optional<std::string> LookupMacro(const MacroStore& store, std::string_view name) {
  const int slot = FindMacroSlot(store, MacroKey(name));
  if (slot < 0) return std::nullopt;
  return std::string(store.entries[static_cast<std::size_t>(slot)].Value());
}

void BoundVariable::Store(MacroScope& scope, std::string_view value) {
  MacroStore& store = scope.Table();
  if (slot_ >= 0) {
    store.entries[static_cast<std::size_t>(slot_)].Assign(value);
    return;
  }
  scope.Store(name_, value);
  // Stays -1 when a full table refused the name, so the next call goes through the whole store
  // again.
  slot_ = FindMacroSlot(store, MacroKey(name_));
}

}  // namespace qorva
