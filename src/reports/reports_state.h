#pragma once
// State of the reports subsystem for the whole run: the macro store, the
// template reader's state and the tables the reports hand to each other.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reports/line_use.h"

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

// The run-wide table of template variables and macros. Entries are never
// removed; a value stays visible to every later template until stored again.
// An entry keeps its slot (its index) for the whole run, so a compiled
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

// One entry of a cps top list: a node and a speed in bytes per second.
struct TopListEntry {
  int32_t zone = 0, net = 0, node = 0, point = 0;
  uint32_t speed = 0;
};

struct TopList {
  std::array<TopListEntry, 10> entries{};
  int count = 0;
};

// One node of the cps table the summary report fills for the cps report:
// its average, highest and lowest speed in bytes per second; a lowest speed
// of 0xFFFFFFFF means that no file was completed.
struct CpsTableEntry {
  int32_t zone = 0, net = 0, node = 0, point = 0;
  uint32_t avg = 0;
  uint32_t max = 0;
  uint32_t min = 0xFFFFFFFFu;
};

struct ReportsState {
  // Values every report sees (Version); each template run starts from
  // them in a scope of its own (MacroScope).
  MacroStore runMacros;

  // Shared by the reports of one RunReports call.
  bool noSessions = false;      // set by the total report when the store held no session
  std::string firstPeriodText;  // DateTimeText form; set from the period, then by the total report
  std::string lastPeriodText;

  // Built by the total report for the graphic report.
  LineUseTable lineUse;        // seconds per slot and kind, and per kind
  int32_t periodLength = 0;     // seconds from the first start to the last end

  // The text of every report file completed since the last posting, by
  // its path: the messages are made from what was written, never from a
  // file read back by name, which someone else may have replaced.
  std::map<std::string, std::string> writtenReports;

  // Built by the summary report for the cps and graphic reports.
  std::vector<CpsTableEntry> cpsTable;
  TopList topAvgMax, topAvgMin, topMax, topMin;
  int32_t summaryDuration = 0;  // total duration of the listed nodes
};

}  // namespace qorva
