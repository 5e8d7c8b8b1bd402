#include <gtest/gtest.h>

#include <string>

#include "reports/macro_store.h"
#include "reports/template_engine.h"
#include "support/test_support.h"

namespace qorva {
namespace {

TEST(AlignTest, WidthRules) {
  struct Case {
    const char* text;
    int width;
    const char* left;
    const char* right;
    const char* center;
    const char* centerNoRight;
  } cases[] = {
      {"abc", 6, "abc   ", "   abc", " abc  ", "  abc"},
      {"ab", 6, "ab    ", "    ab", "  ab  ", "  ab"},
      {"abc", 3, "abc", "abc", "abc", "abc"},
      {"abcdefgh", 4, "abcd", "abcd", "abcd", "abcd"},
      {"", 3, "   ", "   ", "   ", "  "},
      {"abc", 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlignLeft(c.text, c.width), c.left) << c.text << c.width;
    EXPECT_EQ(AlignRight(c.text, c.width), c.right) << c.text << c.width;
    EXPECT_EQ(AlignCenter(c.text, c.width), c.center) << c.text << c.width;
    EXPECT_EQ(AlignCenterNoRight(c.text, c.width), c.centerNoRight) << c.text << c.width;
  }
}

TEST(ExpandTemplateLineTest, ReferencesAndAlignmentCalls) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  scope.templateWidth = 10;
  scope.Store("CPS", "1234");
  scope.Store("Big", "12345678");
  scope.Store("Abc", "abc");
  scope.Store("A", "one");
  scope.Store("A,3", "comma");
  scope.Store("Ref", "@CPS");
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"[@CPS]", "[1234]"},
      {"[@Ref]", "[@CPS]"},  // values are inserted as they stand, not expanded again
      {"[@cps.]", "[cps.]"},  // "." belongs to the name
      {"@right(@CPS,6)|", "  1234|"},
      {"@right(@Big,6)|", "123456|"},
      {"@center(@Abc,6)|", " abc  |"},
      {"@centernr(@Abc,6)|", "  abc|"},
      {"@LEFT(@abc,5)|", "abc  |"},
      {"@centerish(@Abc,6)|", " abc  |"},    // begins with "center": a center call
      {"@centernrxy(@Abc,6)|", "  abc|"},    // begins with "centernr"
      {"@left(@A,3)|", "comma     |"},       // comma as 2nd character: all of it is the name
      {"@left(@Abc,0)|", "abc       |"},     // bad widths use the template width
      {"@left(@Abc,161)|", "abc       |"},
      {"@left(@Abc,wide)|", "abc       |"},
      {"@left(@Abc)|", "abc       |"},
      {"@left(@Abc,160)", nullptr},
      {"@Nothing here", "Nothing here"},
      {"a @ b @", "a  b "},
      {"@leftover", "leftover"},             // no "(": a plain reference
      {"@left(@Abc,5", "abc       "},        // no ")": the last character is eaten
      {"@right(", "          "},
      {"@center(x", "          "},
  };
  for (const Case& c : cases) {
    const std::string result = ExpandTemplateLine(scope, c.line);
    if (c.expanded == nullptr) {
      EXPECT_EQ(result, "abc" + std::string(157, ' ')) << c.line;
    } else {
      EXPECT_EQ(result, c.expanded) << c.line;
    }
  }
}

// A line is compiled on its first expansion; expanding it again must still
// see names stored since, new values, the template width of the moment, and
// the same after many other lines went through.
TEST(ExpandTemplateLineTest, ALineExpandedAgainFollowsTheStoreAndTheWidth) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  scope.templateWidth = 4;
  const std::string line = "@Late|@left(@Late)|@right(@Val,3)";
  EXPECT_EQ(ExpandTemplateLine(scope, line), "Late|Late|Val");
  scope.Store("late", "x");
  scope.Store("Val", "12");
  scope.templateWidth = 6;
  EXPECT_EQ(ExpandTemplateLine(scope, line), "x|x     | 12");
  for (int i = 0; i < 40; ++i) ExpandTemplateLine(scope, "@Val" + std::to_string(i));
  scope.Store("LATE", "yy");
  EXPECT_EQ(ExpandTemplateLine(scope, line), "yy|yy    | 12");

  // A name the full store refused stays bare however often the line is used.
  for (int i = 0; i < 98; ++i) scope.Store("N" + std::to_string(i), "v");
  scope.Store("Extra", "lost");
  EXPECT_EQ(ExpandTemplateLine(scope, "@Extra@N97"), "Extrav");
  EXPECT_EQ(ExpandTemplateLine(scope, "@Extra@N97"), "Extrav");

  tc.ctx.selfLog.level = 4;
  ExpandTemplateLine(scope, line);
  ExpandTemplateLine(scope, line);
  std::string trace;
  for (int i = 0; i < 2; ++i) trace += "[>] Get macro: Late <- [>] Get macro: Late <- [>] Get macro: Val <- ";
  EXPECT_EQ(tc.Output(), "[?] Can't store value of \"Extra\"\n" + trace);
}

TEST(ExpandTemplateLineTest, ResultIsCutAt255) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  scope.Store("V", std::string(64, 'v'));
  const std::string line = std::string(200, '-') + "@V@V";
  EXPECT_EQ(ExpandTemplateLine(scope, line), std::string(200, '-') + std::string(55, 'v'));
}

TEST(ExpandTemplateLineTest, DebugLevelTracesLookups) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  tc.ctx.selfLog.level = 4;
  ExpandTemplateLine(scope, "@a @right(@bc,3)");
  EXPECT_EQ(tc.Output(), "[>] Get macro: a <- [>] Get macro: bc <- ");
}

}  // namespace
}  // namespace qorva
