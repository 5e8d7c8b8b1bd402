#pragma once
// State of the reports subsystem for the whole run: the run-wide macros,
// the metrics of the section in hand and the text of the reports it posts.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reports/section_metrics.h"

namespace qorva {

inline constexpr std::size_t kMacroCapacity = 100;
inline constexpr std::size_t kMacroValueMax = 64;

// One named value of the macro store. Names are not kept: the key is the
// CRC-32 of the lower-cased name, so names match without regard to case.
// The value lives in the entry's own room, so storing it never allocates.
struct MacroEntry {
  uint32_t key = 0;
  std::array<char, kMacroValueMax> room{};
  uint8_t length = 0;

  std::string_view Value() const { return {room.data(), length}; }
  // Stores the value's first kMacroValueMax bytes.
  void Assign(std::string_view value) {
    length = static_cast<uint8_t>(value.size() < kMacroValueMax ? value.size() : kMacroValueMax);
    if (length > 0) std::memcpy(room.data(), value.data(), length);
  }
};

// A table of template variables and macros: the run-wide values, or those
// of one template run (MacroScope). Entries are never removed; an entry
// keeps its slot (its index) for the life of the table, so a compiled
// template line binds each reference to a slot once.
struct MacroStore {
  std::vector<MacroEntry> entries;  // room for kMacroCapacity taken on first store
  // Open-addressed index from key to slot + 1 (0: free), so that finding a
  // name costs one checksum of the name and a probe or two.
  std::array<uint8_t, 256> slotByKey{};
  // Names recently stored, exactly as the reports write them, with their
  // slots: a report stores the same dozen names for every record, and a
  // name found here needs no checksum.
  struct RecentName {
    std::string name;
    int slot = -1;
  };
  std::array<RecentName, 64> recentNames;
};

// Which part of a template the line just read belongs to.
enum class TemplateSection : int { None = 0, BodyDiv = 1, Body = 2, Print = 3, End = 4 };

inline constexpr int kDefaultTemplateWidth = 78;
inline constexpr int kMaxTemplateWidth = 160;

struct ReportsState {
  // Values every report sees (Version); each template run starts from
  // them in a scope of its own (MacroScope).
  MacroStore runMacros;
  // The template width ("%width "), kept from one template to the next.
  int templateWidth = kDefaultTemplateWidth;

  // What the reports of a section share, built before the first of them.
  SectionMetrics metrics;

  // The text of every report file completed since the last posting, by
  // its path: the messages are made from what was written, never from a
  // file read back by name, which someone else may have replaced.
  std::map<std::string, std::string> writtenReports;
};

}  // namespace qorva
