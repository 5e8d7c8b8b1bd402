#include <gtest/gtest.h>

#include "reports/line_use.h"
#include "reports/total_fixture.h"

namespace qorva {
namespace {

using test::At;

struct Placed {
  int slot;
  uint32_t seconds;
};

TEST(LineUseTest, SecondsGoIntoTheSlotsTheSessionCovers) {
  struct Case {
    const char* name;
    int slotsPerHour;
    int32_t start, end;
    std::vector<Placed> slots;  // every slot that is not 0
  } cases[] = {
      {"10:10 to 11:05, 30-minute slots", 2, At(2, 1, 10, 10), At(2, 1, 11, 5), {{20, 1200}, {21, 1800}, {22, 300}}},
      {"inside one slot", 2, At(2, 1, 10, 10), At(2, 1, 10, 20), {{20, 600}}},
      {"ends on the boundary", 2, At(2, 1, 10, 10), At(2, 1, 10, 30), {{20, 1200}}},
      {"20-minute slots", 3, At(2, 1, 10, 10), At(2, 1, 11, 5), {{30, 600}, {31, 1200}, {32, 1200}, {33, 300}}},
      {"past midnight", 2, At(2, 1, 23, 10), At(2, 2, 0, 40), {{46, 1200}, {47, 1800}, {0, 1800}, {1, 600}}},
      {"no duration", 2, At(2, 1, 10, 10), At(2, 1, 10, 10), {}},
  };
  for (const Case& c : cases) {
    LineUseTable table;
    ClearLineUse(table, c.slotsPerHour);
    AddLineUse(table, kLineIncoming, c.start, c.end);
    std::vector<uint32_t> expected(static_cast<std::size_t>(table.Slots()), 0);
    for (const Placed& p : c.slots) expected[static_cast<std::size_t>(p.slot)] = p.seconds;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
      const uint32_t want = slot < table.Slots() ? expected[static_cast<std::size_t>(slot)] : 0;
      EXPECT_EQ(table.At(slot, kLineIncoming), want) << c.name << ", slot " << slot;
      EXPECT_EQ(table.At(slot, kLineOutgoing), 0u) << c.name;
    }
    EXPECT_EQ(table.totals[kLineIncoming - 1], static_cast<uint32_t>(c.end - c.start)) << c.name;
  }
}

TEST(LineUseTest, LongPeriodsDoNotWrapTheCounters) {
  LineUseTable table;
  ClearLineUse(table, 2);
  for (int day = 1; day <= 60; ++day) AddLineUse(table, kLineOutgoing, At(1, 1, 10, 0) + day * 86400, At(1, 1, 10, 30) + day * 86400);
  EXPECT_EQ(table.At(20, kLineOutgoing), 60u * 1800);
}

TEST(LineUseTest, EndBeforeStartAndBadKindsAddNothing) {
  LineUseTable table;
  ClearLineUse(table, 2);
  AddLineUse(table, kLineOutgoing, At(2, 1, 11, 0), At(2, 1, 10, 0));
  AddLineUse(table, 0, At(2, 1, 10, 0), At(2, 1, 11, 0));
  AddLineUse(table, 7, At(2, 1, 10, 0), At(2, 1, 11, 0));
  EXPECT_EQ(table.totals, (std::array<uint32_t, kLineUseKinds>{}));
}

// Line use with sessions at once: each kind's time and the busy time count
// an overlap once and stay within the period; the most sessions at once.
TEST(LineUseTest, OverlapsCountOnceWithinThePeriod) {
  struct Span {
    int kind;
    int32_t start, end;
  };
  struct Case {
    const char* name;
    std::vector<Span> spans;
    int32_t from, to;
    uint32_t incoming, outgoing;
    int64_t busy, most;
  } cases[] = {
      {"apart", {{kLineIncoming, 0, 10}, {kLineOutgoing, 20, 25}}, 0, 100, 10, 5, 15, 1},
      {"nine parallel polls", {{kLineIncoming, 0, 9}, {kLineIncoming, 0, 9}, {kLineIncoming, 1, 8},
                               {kLineIncoming, 2, 9}, {kLineOutgoing, 0, 9}, {kLineOutgoing, 3, 9},
                               {kLineOutgoing, 4, 9}, {kLineOutgoing, 5, 9}, {kLineOutgoing, 0, 6}},
       0, 9, 9, 9, 9, 9},
      {"nested and chained", {{kLineIncoming, 0, 100}, {kLineIncoming, 10, 20}, {kLineIncoming, 100, 150}},
       0, 1000, 150, 0, 150, 2},
      {"one ending as the next begins", {{kLineIncoming, 0, 10}, {kLineIncoming, 10, 20}}, 0, 20, 20, 0, 20, 1},
      {"past the period's end", {{kLineIncoming, 50, 150}}, 0, 100, 50, 0, 50, 1},
  };
  for (const Case& c : cases) {
    LineUseTable table;
    ClearLineUse(table, 2);
    const int32_t day = At(2, 1, 10, 0);
    for (const Span& span : c.spans) AddLineUse(table, span.kind, day + span.start, day + span.end);
    FinishLineUse(table, day + c.from, day + c.to);
    EXPECT_EQ(table.totals[kLineIncoming - 1], c.incoming) << c.name;
    EXPECT_EQ(table.totals[kLineOutgoing - 1], c.outgoing) << c.name;
    EXPECT_EQ(table.busy, c.busy) << c.name;
    EXPECT_LE(table.busy, c.to - c.from) << c.name;
    EXPECT_EQ(table.mostAtOnce, c.most) << c.name;
  }
}

// More sessions than one run holds: the runs written aside and merged by
// their start give the figures of the sessions taken all at once. The
// sessions come latest first, as a log's sessions come out of order.
TEST(LineUseTest, ManySessionsGiveTheSameFiguresAsFew) {
  const int32_t day = At(2, 1, 10, 0);
  const int32_t count = static_cast<int32_t>(LineUseTable::kRunSpans) * 2 + 1000;
  LineUseTable table;
  ClearLineUse(table, 2);
  // Sessions of 10 seconds every 20 seconds, and over them one long
  // session of each of the first 1000 minutes: two at once at most.
  for (int32_t i = count - 1; i >= 0; --i) {
    AddLineUse(table, kLineIncoming, day + i * 20, day + i * 20 + 10);
    if (i < 1000) AddLineUse(table, kLineOutgoing, day + i * 60, day + i * 60 + 30);
  }
  FinishLineUse(table, day, day + count * 20);
  EXPECT_EQ(table.totals[kLineIncoming - 1], static_cast<uint32_t>(count) * 10);
  EXPECT_EQ(table.totals[kLineOutgoing - 1], 1000u * 30);
  // Within the first 1000 minutes an outgoing session covers the gap of
  // every third incoming one: 10 seconds more each minute.
  EXPECT_EQ(table.busy, int64_t{count} * 10 + 1000 * 10);
  EXPECT_EQ(table.mostAtOnce, 2);
}

}  // namespace
}  // namespace qorva
