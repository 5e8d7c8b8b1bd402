#pragma once
// The macro store: one table of named values for the whole run, shared by
// report variables and template macros.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;
struct MacroStore;

// Key of a name: CRC-32 of the name with ASCII letters lower-cased.
uint32_t MacroKey(std::string_view name);

// Sets a template variable or macro for the rest of the run. The value is cut
// to 64 bytes. With 100 names in use a new name is refused with a console
// line; at the debug level each new name is traced on the console.
void StoreVariable(RunContext& ctx, std::string_view name, std::string_view value);

// A variable that a report stores for every line it writes: stored as
// StoreVariable does the first time, then straight into its slot, which
// stays the same for the whole run. The name must outlive the object.
class BoundVariable {
 public:
  explicit constexpr BoundVariable(std::string_view name) : name_(name) {}
  void Store(RunContext& ctx, std::string_view value);

 private:
  std::string_view name_;
  int slot_ = -1;  // -1 until the name is in the store
};

// The stored value of a name, or nothing when the name was never stored.
std::optional<std::string> LookupVariable(const RunContext& ctx, std::string_view name);

// The slot (index into the store's entries) of a key, or -1 when no name
// with that key was stored. A slot stays the same for the whole run.
int FindMacroSlot(const MacroStore& store, uint32_t key);

}  // namespace qorva
