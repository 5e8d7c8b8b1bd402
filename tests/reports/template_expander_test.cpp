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
  tc.ctx.reports.templateWidth = 10;
  StoreVariable(tc.ctx, "CPS", "1234");
  StoreVariable(tc.ctx, "Big", "12345678");
  StoreVariable(tc.ctx, "Abc", "abc");
  StoreVariable(tc.ctx, "A", "one");
  StoreVariable(tc.ctx, "A,3", "comma");
  StoreVariable(tc.ctx, "Ref", "@CPS");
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
    const std::string result = ExpandTemplateLine(tc.ctx, c.line);
    if (c.expanded == nullptr) {
      EXPECT_EQ(result, "abc" + std::string(157, ' ')) << c.line;
    } else {
      EXPECT_EQ(result, c.expanded) << c.line;
    }
  }
}

TEST(ExpandTemplateLineTest, ResultIsCutAt255) {
  test::TestContext tc;
  StoreVariable(tc.ctx, "V", std::string(64, 'v'));
  const std::string line = std::string(200, '-') + "@V@V";
  EXPECT_EQ(ExpandTemplateLine(tc.ctx, line), std::string(200, '-') + std::string(55, 'v'));
}

TEST(ExpandTemplateLineTest, DebugLevelTracesLookups) {
  test::TestContext tc;
  tc.ctx.selfLog.level = 4;
  ExpandTemplateLine(tc.ctx, "@a @right(@bc,3)");
  EXPECT_EQ(tc.Output(), "[>] Get macro: a <- [>] Get macro: bc <- ");
}

}  // namespace
}  // namespace qorva
