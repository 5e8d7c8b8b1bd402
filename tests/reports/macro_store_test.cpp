#include <gtest/gtest.h>

#include <string>

#include "reports/macro_store.h"
#include "support/test_support.h"

namespace qorva {
namespace {

TEST(MacroStoreTest, NamesMatchWithoutRegardToCaseAndValuesAreCut) {
  test::TestContext tc;
  EXPECT_FALSE(LookupVariable(tc.ctx, "BTime").has_value());
  StoreVariable(tc.ctx, "BTime", "10:00:00");
  EXPECT_EQ(LookupVariable(tc.ctx, "btime"), "10:00:00");
  StoreVariable(tc.ctx, "BTIME", std::string(70, 'x'));
  EXPECT_EQ(LookupVariable(tc.ctx, "BTime"), std::string(64, 'x'));
  // Only ASCII letters are folded: code page 866 letters stay distinct.
  StoreVariable(tc.ctx, "\x80", "upper");
  EXPECT_FALSE(LookupVariable(tc.ctx, "\xA0").has_value());
  EXPECT_EQ(tc.ctx.reports.macros.entries.size(), 2u);
  EXPECT_EQ(tc.Output(), "");
}

TEST(MacroStoreTest, HundredNamesThenRefused) {
  test::TestContext tc;
  for (int i = 0; i < 100; ++i) StoreVariable(tc.ctx, "N" + std::to_string(i), "v");
  EXPECT_EQ(tc.Output(), "");
  StoreVariable(tc.ctx, "Extra", "lost");
  EXPECT_EQ(tc.Output(), "[?] Can't store value of \"Extra\"\n");
  EXPECT_FALSE(LookupVariable(tc.ctx, "Extra").has_value());
  // A name already in the store can always be stored again.
  StoreVariable(tc.ctx, "n42", "new");
  EXPECT_EQ(LookupVariable(tc.ctx, "N42"), "new");
  EXPECT_EQ(tc.ctx.reports.macros.entries.size(), 100u);
}

// Names that look alike (same length, same first and last byte) and the
// same name in another case each reach their own entry when stored again.
TEST(MacroStoreTest, NamesStoredAgainReachTheirOwnEntries) {
  test::TestContext tc;
  for (int i = 0; i < 100; ++i) StoreVariable(tc.ctx, "N" + std::to_string(i), "first");
  for (int i = 99; i >= 0; --i) {
    const std::string name = (i % 2 == 0 ? "n" : "N") + std::to_string(i);
    StoreVariable(tc.ctx, name, "v" + std::to_string(i));
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(LookupVariable(tc.ctx, "N" + std::to_string(i)), "v" + std::to_string(i));
  EXPECT_EQ(tc.ctx.reports.macros.entries.size(), 100u);
  EXPECT_EQ(tc.Output(), "");
}

TEST(MacroStoreTest, DebugLevelTracesNewNamesOnly) {
  test::TestContext tc;
  tc.ctx.selfLog.level = 4;
  StoreVariable(tc.ctx, "Date", "01/02 10:00:00");
  StoreVariable(tc.ctx, "Date", "02/02 10:00:00");
  StoreVariable(tc.ctx, "CPS", "12");
  EXPECT_EQ(tc.Output(),
            "[>] Storing \"01/02 10:00:00\" -> Date (1)\n"
            "[>] Storing \"12\" -> CPS (2)\n");
}

}  // namespace
}  // namespace qorva
