#include "reports/line_use.h"

namespace qorva {

namespace {
constexpr uint32_t kDaySeconds = 86400;
}

void ClearLineUse(LineUseTable& table, int slotsPerHour) {
  table = LineUseTable{};
  table.slotsPerHour = slotsPerHour == 3 ? 3 : 2;
}

void AddLineUse(LineUseTable& table, int kind, int32_t start, int32_t end) {
  if (kind < 1 || kind > kLineUseKinds) return;
  // Time values are read as unsigned, like the calendar does, so that dates
  // after 2038 keep their time of day.
  const uint32_t duration = static_cast<uint32_t>(end) - static_cast<uint32_t>(start);
  if (static_cast<int32_t>(duration) < 0) return;  // end before start: nothing to place
  const int slots = table.Slots();
  const uint32_t slotSeconds = 3600 / static_cast<uint32_t>(table.slotsPerHour);
  const uint32_t startOfDay = static_cast<uint32_t>(start) % kDaySeconds;
  const uint32_t endOfDay = static_cast<uint32_t>(end) % kDaySeconds;
  int a = static_cast<int>(startOfDay / slotSeconds);
  const int b = static_cast<int>(endOfDay / slotSeconds);
  const uint32_t toBoundary = static_cast<uint32_t>(a + 1) * slotSeconds - startOfDay;
  const uint32_t first = duration > toBoundary ? toBoundary : duration;
  const uint32_t last = endOfDay - static_cast<uint32_t>(b) * slotSeconds;
  const int k = kind - 1;

  table.totals[k] += duration;
  table.seconds[a][k] += first;
  if (a != b) table.seconds[b][k] += last;
  if (b < a) {  // past midnight: the rest of the day, then from midnight on
    for (int j = a + 1; j < slots; ++j) table.seconds[j][k] += slotSeconds;
    a = -1;
  }
  for (int j = a + 1; j < b; ++j) table.seconds[j][k] += slotSeconds;
}

}  // namespace qorva
