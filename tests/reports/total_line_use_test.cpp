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

}  // namespace
}  // namespace qorva
