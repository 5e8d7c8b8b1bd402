#include "reports/line_use.h"

#include <algorithm>
#include <functional>
#include <queue>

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

  table.spans.push_back({start, end, kind});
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

namespace qorva {

namespace {

// Seconds covered by at least one of the spans (sorted by start), each
// clipped to from..to.
int64_t UnionSeconds(const std::vector<LineUseTable::Span>& spans, int kind, int32_t from, int32_t to) {
  int64_t total = 0;
  int64_t coveredTo = INT64_MIN;
  for (const LineUseTable::Span& span : spans) {
    if (kind != 0 && span.kind != kind) continue;
    const int64_t start = std::max<int64_t>(span.start, from);
    const int64_t end = std::min<int64_t>(span.end, to);
    if (end <= start) continue;
    if (start >= coveredTo) {
      total += end - start;
      coveredTo = end;
    } else if (end > coveredTo) {
      total += end - coveredTo;
      coveredTo = end;
    }
  }
  return total;
}

}  // namespace

void FinishLineUse(LineUseTable& table, int32_t from, int32_t to) {
  std::vector<LineUseTable::Span>& spans = table.spans;
  std::sort(spans.begin(), spans.end(),
            [](const LineUseTable::Span& a, const LineUseTable::Span& b) { return a.start < b.start; });
  for (int kind = 1; kind <= kLineUseKinds; ++kind) {
    table.totals[static_cast<std::size_t>(kind - 1)] = static_cast<uint32_t>(UnionSeconds(spans, kind, from, to));
  }
  table.busy = UnionSeconds(spans, 0, from, to);
  // Sessions at once: walking the sessions by their start, the ends still
  // to come are kept in a heap as small as the most sessions at once; an end
  // in the same second as a start goes first (one session handing the line
  // to the next). A session takes at least its first second.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> ends;
  table.mostAtOnce = 0;
  for (const LineUseTable::Span& span : spans) {
    while (!ends.empty() && ends.top() <= span.start) ends.pop();
    ends.push(std::max<int64_t>(span.end, int64_t{span.start} + 1));
    table.mostAtOnce = std::max(table.mostAtOnce, static_cast<int64_t>(ends.size()));
  }
  spans.clear();
  spans.shrink_to_fit();
}

}  // namespace qorva
