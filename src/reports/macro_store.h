#pragma once
// The macro store: tables of named values shared by report variables and
// template macros. The run keeps one table of run-wide values (Version);
// every template run works in a MacroScope that starts from them and keeps
// what the report and its template store, so that nothing one report sets
// is seen by the next.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/compiled_line.h"
#include "reports/reports_state.h"

namespace qorva {

class Diagnostics;

// Key of a name: CRC-32 of the name with ASCII letters lower-cased.
uint32_t MacroKey(std::string_view name);

// Sets a value in a table. The value is cut to 64 bytes. With 100 names in
// use a new name is refused with a console line; at the debug level each
// new name is traced on the console. Without diagnostics nothing is said.
void StoreMacro(MacroStore& store, Diagnostics* diagnostics, std::string_view name, std::string_view value);

// The stored value of a name in a table, or nothing when it was never stored.
std::optional<std::string> LookupMacro(const MacroStore& store, std::string_view name);

// The slot (index into the store's entries) of a key, or -1 when no name
// with that key was stored. A slot stays the same for the life of the table.
int FindMacroSlot(const MacroStore& store, uint32_t key);

// The values one template run sees, and the state of reading and expanding
// its template: the run-wide values copied in at the start, then whatever
// the report and the template's macro definitions store. The template width
// starts at 78 for every run.
class MacroScope {
 public:
  // Starts from `runWide`, copied, or moved in when the caller made the copy.
  MacroScope(MacroStore runWide, Diagnostics& diagnostics) : table_(std::move(runWide)), diagnostics_(diagnostics) {}
  MacroScope(const MacroScope&) = delete;
  MacroScope& operator=(const MacroScope&) = delete;

  void Store(std::string_view name, std::string_view value) { StoreMacro(table_, &diagnostics_, name, value); }
  std::optional<std::string> Lookup(std::string_view name) const { return LookupMacro(table_, name); }

  MacroStore& Table() { return table_; }
  const MacroStore& Table() const { return table_; }
  Diagnostics& Speaker() { return diagnostics_; }

  int templateWidth = kDefaultTemplateWidth;  // 1..160, set by "%width "
  TemplateSection section = TemplateSection::None;
  // The lines of the template, compiled on their first expansion.
  std::vector<CompiledLine> compiledLines;
  std::size_t nextCompiledLine = 0;  // the entry a new line replaces once the cache is full

 private:
  MacroStore table_;
  Diagnostics& diagnostics_;
};

// A variable that a report stores for every line it writes: stored as
// MacroScope::Store does the first time, then straight into its slot, which
// stays the same for the scope. The name must outlive the object; an object
// serves one scope.
class BoundVariable {
 public:
  explicit constexpr BoundVariable(std::string_view name) : name_(name) {}
  void Store(MacroScope& scope, std::string_view value);

 private:
  std::string_view name_;
  int slot_ = -1;  // -1 until the name is in the scope
};

}  // namespace qorva
