#pragma once
// Line use by time of day: how many seconds of each kind of session fell
// into each slot of the day, summed over all days of the report period.
// Built by the total report, drawn by the graphic report.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qorva {

// Kinds of line use, numbered as the graphic report stacks them.
enum LineUseKind : int {
  kLineOutgoing = 1,    // outgoing session with a connection
  kLineIncoming = 2,    // incoming session with a connection
  kLineNoConnect = 3,   // no link speed and no bytes moved
  kLineExternal = 4,    // external program run or terminal session
  kLineHuman = 5,       // human caller
  kLineNoAddress = 6,   // no remote address known
};
inline constexpr int kLineUseKinds = 6;
inline constexpr int kMaxSlotsPerHour = 3;
inline constexpr int kMaxSlots = 24 * kMaxSlotsPerHour;

struct LineUseTable {
  int slotsPerHour = 2;  // 2: slots of 30 minutes, 3: slots of 20 minutes
  // seconds[slot][kind - 1]; slot 0 starts at midnight. The counters are
  // 32-bit so that a long period cannot wrap them around (a 30-minute slot
  // collects 1800 seconds a day).
  std::array<std::array<uint32_t, kLineUseKinds>, kMaxSlots> seconds{};
  std::array<uint32_t, kLineUseKinds> totals{};  // seconds per kind
  // Time at least one session was on line, over all kinds; -1 until
  // FinishLineUse, then the graphic takes it in place of the kinds' sum.
  int64_t busy = -1;
  int64_t mostAtOnce = 0;  // most sessions on line at the same time

  // The sessions added, for the times on line with overlaps counted once
  // and the most at once: FinishLineUse takes them in the order of their
  // start. They are gathered in runs of at most kRunSpans; a full run is
  // sorted and written to an unnamed temporary file, so that memory stays
  // the same however many sessions a log holds.
  struct Span {
    int32_t start;
    int32_t end;
    int kind;
  };
  static constexpr std::size_t kRunSpans = 1 << 17;
  std::vector<Span> spans;  // the run being gathered
  struct RunFile;
  std::shared_ptr<RunFile> runs;  // the runs written so far; null while none was
  bool spilled = false;           // a run could not be written: the spans stay in memory

  int Slots() const { return 24 * slotsPerHour; }
  uint32_t At(int slot, int kind) const { return seconds[slot][kind - 1]; }
};

// Empties the table and sets its slot size (2 or 3 slots an hour).
void ClearLineUse(LineUseTable& table, int slotsPerHour);

// Adds a session of the given kind from `start` to `end` (program time
// values): its first, partial slot, the whole slots in between and its
// last, partial slot, also across midnight.
void AddLineUse(LineUseTable& table, int kind, int32_t start, int32_t end);

// Once every session is added: each kind's total and the busy time become
// the time at least one session (of the kind) was on line, within `from` to
// `to`, so that parallel sessions never make more time than the period
// holds; also the most sessions on line at once. The slots stay as added.
void FinishLineUse(LineUseTable& table, int32_t from, int32_t to);

}  // namespace qorva
