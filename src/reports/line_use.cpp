#include "reports/line_use.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>

namespace qorva {

struct LineUseTable::RunFile {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file;
  std::vector<std::size_t> lengths;  // spans in each run, in the order written
};

namespace {

constexpr uint32_t kDaySeconds = 86400;

using Span = LineUseTable::Span;

bool ByStart(const Span& a, const Span& b) { return a.start < b.start; }

// Sorts the gathered run and writes it to the run file. When no file can
// be had or written, the spans stay in memory: the figures stay right.
void WriteRun(LineUseTable& table) {
  std::vector<Span>& spans = table.spans;
  if (!table.runs) {
    table.runs = std::make_shared<LineUseTable::RunFile>();
    table.runs->file.reset(std::tmpfile());
  }
  LineUseTable::RunFile& runs = *table.runs;
  std::sort(spans.begin(), spans.end(), ByStart);
  if (!runs.file || std::fwrite(spans.data(), sizeof(Span), spans.size(), runs.file.get()) != spans.size()) {
    table.spilled = true;
    return;
  }
  runs.lengths.push_back(spans.size());
  spans.clear();
}

void AddSpan(LineUseTable& table, const Span& span) {
  if (!table.spilled && table.spans.size() >= LineUseTable::kRunSpans) WriteRun(table);
  table.spans.push_back(span);
}

// One run of the file, read back a block at a time.
struct RunReader {
  std::FILE* file = nullptr;
  long offset = 0;        // where its next block starts in the file
  std::size_t left = 0;   // spans not yet read from the file
  std::vector<Span> block;
  std::size_t at = 0;

  bool Fill() {
    constexpr std::size_t kBlock = 4096;
    block.resize(std::min(left, kBlock));
    at = 0;
    if (block.empty()) return false;
    if (std::fseek(file, offset, SEEK_SET) != 0 ||
        std::fread(block.data(), sizeof(Span), block.size(), file) != block.size()) {
      block.clear();
      left = 0;
      return false;
    }
    offset += static_cast<long>(block.size() * sizeof(Span));
    left -= block.size();
    return true;
  }
  bool Next(Span& span) {
    if (at == block.size() && !Fill()) return false;
    span = block[at++];
    return true;
  }
};

// Calls `visit` with every span added, in the order of their start: the
// runs on file and the run in memory merged.
template <typename Visit>
void ForEachByStart(LineUseTable& table, Visit visit) {
  std::sort(table.spans.begin(), table.spans.end(), ByStart);
  std::vector<RunReader> readers;
  if (table.runs && table.runs->file) {
    long offset = 0;
    for (std::size_t length : table.runs->lengths) {
      readers.push_back({table.runs->file.get(), offset, length, {}, 0});
      offset += static_cast<long>(length * sizeof(Span));
    }
  }
  // The next span of each run (the last source is the run in memory) in a
  // heap by start.
  using Head = std::pair<int32_t, std::size_t>;  // start, source
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  std::vector<Span> current(readers.size() + 1);
  std::size_t memoryAt = 0;
  auto advance = [&](std::size_t source) {
    if (source < readers.size()) {
      if (readers[source].Next(current[source])) heads.push({current[source].start, source});
    } else if (memoryAt < table.spans.size()) {
      current[source] = table.spans[memoryAt++];
      heads.push({current[source].start, source});
    }
  };
  for (std::size_t source = 0; source <= readers.size(); ++source) advance(source);
  while (!heads.empty()) {
    const std::size_t source = heads.top().second;
    heads.pop();
    visit(current[source]);
    advance(source);
  }
}

// Seconds covered by at least one span, taken in the order of their
// start, each clipped to from..to.
struct Union {
  int64_t total = 0;
  int64_t coveredTo = INT64_MIN;
  void Add(const Span& span, int32_t from, int32_t to) {
    const int64_t start = std::max<int64_t>(span.start, from);
    const int64_t end = std::min<int64_t>(span.end, to);
    if (end <= start) return;
    if (start >= coveredTo) {
      total += end - start;
      coveredTo = end;
    } else if (end > coveredTo) {
      total += end - coveredTo;
      coveredTo = end;
    }
  }
};

}  // namespace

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

  AddSpan(table, {start, end, kind});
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

void FinishLineUse(LineUseTable& table, int32_t from, int32_t to) {
  std::array<Union, kLineUseKinds> kinds;
  Union busy;
  // Sessions at once: walking the sessions by their start, the ends still
  // to come are kept in a heap as small as the most sessions at once; an end
  // in the same second as a start goes first (one session handing the line
  // to the next). A session takes at least its first second.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> ends;
  table.mostAtOnce = 0;
  ForEachByStart(table, [&](const Span& span) {
    kinds[static_cast<std::size_t>(span.kind - 1)].Add(span, from, to);
    busy.Add(span, from, to);
    while (!ends.empty() && ends.top() <= span.start) ends.pop();
    ends.push(std::max<int64_t>(span.end, int64_t{span.start} + 1));
    table.mostAtOnce = std::max(table.mostAtOnce, static_cast<int64_t>(ends.size()));
  });
  for (int kind = 1; kind <= kLineUseKinds; ++kind) {
    table.totals[static_cast<std::size_t>(kind - 1)] = static_cast<uint32_t>(kinds[static_cast<std::size_t>(kind - 1)].total);
  }
  table.busy = busy.total;
  table.spans.clear();
  table.spans.shrink_to_fit();
  table.runs.reset();
  table.spilled = false;
}

}  // namespace qorva
