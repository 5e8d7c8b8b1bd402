#include <gtest/gtest.h>

#include <string>

#include "reports/macro_store.h"
#include "support/test_support.h"

namespace qorva {
namespace {

TEST(MacroStoreTest, NamesMatchWithoutRegardToCaseAndValuesAreCut) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  EXPECT_FALSE(scope.Lookup("BTime").has_value());
  scope.Store("BTime", "10:00:00");
  EXPECT_EQ(scope.Lookup("btime"), "10:00:00");
  scope.Store("BTIME", std::string(70, 'x'));
  EXPECT_EQ(scope.Lookup("BTime"), std::string(64, 'x'));
  // Only ASCII letters are folded: code page 866 letters stay distinct.
  scope.Store("\x80", "upper");
  EXPECT_FALSE(scope.Lookup("\xA0").has_value());
  EXPECT_EQ(scope.Table().entries.size(), 2u);
  EXPECT_EQ(tc.Output(), "");
}

TEST(MacroStoreTest, HundredNamesThenRefused) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  for (int i = 0; i < 100; ++i) scope.Store("N" + std::to_string(i), "v");
  EXPECT_EQ(tc.Output(), "");
  scope.Store("Extra", "lost");
  EXPECT_EQ(tc.Output(), "[?] Can't store value of \"Extra\"\n");
  EXPECT_FALSE(scope.Lookup("Extra").has_value());
  // A name already in the store can always be stored again.
  scope.Store("n42", "new");
  EXPECT_EQ(scope.Lookup("N42"), "new");
  EXPECT_EQ(scope.Table().entries.size(), 100u);
}

// Names that look alike (same length, same first and last byte) and the
// same name in another case each reach their own entry when stored again.
TEST(MacroStoreTest, NamesStoredAgainReachTheirOwnEntries) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  for (int i = 0; i < 100; ++i) scope.Store("N" + std::to_string(i), "first");
  for (int i = 99; i >= 0; --i) {
    const std::string name = (i % 2 == 0 ? "n" : "N") + std::to_string(i);
    scope.Store(name, "v" + std::to_string(i));
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(scope.Lookup("N" + std::to_string(i)), "v" + std::to_string(i));
  EXPECT_EQ(scope.Table().entries.size(), 100u);
  EXPECT_EQ(tc.Output(), "");
}

TEST(MacroStoreTest, DebugLevelTracesNewNamesOnly) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  tc.ctx.selfLog.level = 4;
  scope.Store("Date", "01/02 10:00:00");
  scope.Store("Date", "02/02 10:00:00");
  scope.Store("CPS", "12");
  EXPECT_EQ(tc.Output(),
            "[>] Storing \"01/02 10:00:00\" -> Date (1)\n"
            "[>] Storing \"12\" -> CPS (2)\n");
}

// A scope starts from the run-wide values; what it stores, new names and
// new values of run-wide names alike, stays in it.
TEST(MacroStoreTest, ScopesStartFromTheRunWideValuesAndKeepTheirOwn) {
  test::TestContext tc;
  MacroStore& runWide = tc.ctx.reports.runMacros;
  StoreMacro(runWide, nullptr, "Version", "1.0");
  {
    MacroScope first(runWide, tc.ctx.diagnostics);
    EXPECT_EQ(first.Lookup("version"), "1.0");
    first.Store("Version", "changed");
    first.Store("Date", "02/02");
    EXPECT_EQ(first.Lookup("Version"), "changed");
  }
  MacroScope second(runWide, tc.ctx.diagnostics);
  EXPECT_EQ(second.Lookup("Version"), "1.0");
  EXPECT_FALSE(second.Lookup("Date").has_value());
  EXPECT_EQ(LookupMacro(runWide, "Version"), "1.0");
  EXPECT_EQ(runWide.entries.size(), 1u);
}

}  // namespace
}  // namespace qorva
