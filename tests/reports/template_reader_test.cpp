/*
 * Writes small templates to disk, reads them back through ReadTemplateLine until the scope's
 * section becomes End, and compares what came out with a compact listing. One MacroScope carries
 * what the reader changes: the current section, the macros defined by percent lines and the
 * template width. ReadAll drives that loop, and the tests then look at its listing, the stored
 * macros or the width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report_step.h"
#include "reports/macro_store.h"
#include "reports/template_engine.h"
#include "support/test_support.h"

namespace qorva {
namespace {

// Reads a whole template the way a report does and lists the lines with a
// letter for their section: d divider, b body, p print.
std::string ReadAll(MacroScope& scope, const std::string& content) {
  test::TempDir dir;
  const std::string path = dir.str() + "STT.TPL";
  test::WriteFile(path, content);
  TemplateFile file;
  EXPECT_TRUE(file.Open(path));
  // A scope used for an earlier template still stands at End, and the loop below would then not
  // run at all; tests that read twice with one scope depend on this reset.
  scope.section = TemplateSection::None;
  std::string listing;
  // The bound turns a reader that never reaches End into a failed check after the loop instead of
  // a hang.
  for (int guard = 0; guard < 10000 && scope.section != TemplateSection::End; ++guard) {
    const std::string line = ReadTemplateLine(scope, file);
    switch (scope.section) {
      case TemplateSection::BodyDiv: listing += "d:" + line + "|"; break;
      case TemplateSection::Body: listing += "b:" + line + "|"; break;
      case TemplateSection::Print: listing += "p:" + line + "|"; break;
      // The end is signalled by the section, so the call that reaches it must bring no text.
      case TemplateSection::End: EXPECT_EQ(line, ""); break;
      case TemplateSection::None: ADD_FAILURE() << "line returned before any section"; break;
    }
  }
  EXPECT_EQ(scope.section, TemplateSection::End);
  return listing;
}

// The last line is dropped with or without a line end, so a template needs something after its
// final text: "%print\nA\nB" gives only A. When a continued line is followed by an empty one in a
// print section, a line feed stays inside the returned text, which is why that listing holds
// "ab\n" as one entry.
TEST(ReadTemplateLineTest, ReaderRules) {
  struct Case {
    const char* name;
    const char* content;
    const char* listing;
  } cases[] = {
      {"sections", "; head\n%print\nHead\n%body.div\n--\n%body\nRow @X\n%print\nFoot\n%end\n",
       "p:Head|d:--|b:Row @X|p:Foot|"},
      {"text before the first section is dropped", "junk\n%print\nA\n%end\n", "p:A|"},
      {"directives ignore case and trailing text", "%PRINT now\nA\n%Body.Div x\nB\n%BODY\nC\n%End\n",
       "p:A|d:B|b:C|"},
      {"last line never output", "%print\nA\nB", "p:A|"},
      {"last line never output, line end too", "%print\nA\nB\n", "p:A|"},
      {"lines after %end are read on", "%print\nA\n%end\n%print\nB\n%end\n", "p:A|p:B|"},
      {"continuation", "%print\nab \\\ncd\n%end\n", "p:ab cd|"},
      {"blanks after the backslash", "%print\nab\\  \t\ncd\n%end\n", "p:abcd|"},
      {"continued line then empty line in print", "%print\nab\\\n\nx\n%end\n", "p:ab\n|p:x|"},
      {"empty line in print", "%print\nA\n\nB\n%end\n", "p:A|p:|p:B|"},
      {"empty line in body is skipped", "%body\nA\n\nB\n%end\n", "b:A|b:B|"},
      {"comment discards continued text", "%print\nab\\\n;note\ncd\n%end\n", "p:cd|"},
      {"empty line outside print discards continued text", "%body\nab\\\n\ncd\n%end\n", "b:cd|"},
      {"percent line that continues is text", "%print\n%x y\\\nz\n%end\n", "p:%x yz|"},
      {"CR and CR LF line ends", "%print\r\nA\rB\r\n%end\r", "p:A|p:B|"},
      {"trailing blanks removed", "%print\nA  \t\n%end\n", "p:A|"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
    EXPECT_EQ(ReadAll(scope, c.content), c.listing) << c.name;
  }
}

// One blank or tab parts the name from the value and the rest is kept, so two blanks after Title
// leave one at the front of its value. Blanks between "%" and the name are skipped, as the Tab
// line shows.
TEST(ReadTemplateLineTest, MacroDefinitions) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  scope.Store("Kept", "old");
  const std::string listing = ReadAll(scope,
                                      "%Title  Two blanks\n"
                                      "%\tTab\tvalue @X\n"
                                      "%Kept\n"
                                      "%Kept   \n"
                                      "%print\n"
                                      "A\n"
                                      "%end\n");
  EXPECT_EQ(listing, "p:A|");
  EXPECT_EQ(scope.Lookup("title"), " Two blanks");  // kept exactly, unexpanded
  EXPECT_EQ(scope.Lookup("tab"), "value @X");
  EXPECT_EQ(scope.Lookup("kept"), "old");            // a name without value stores nothing
}

// A number out of range or unreadable gives 78, while a line with no number leaves the width
// alone. Starting from 50 tells the two apart: "%width 0" ends at 78, "%width" stays at 50.
TEST(ReadTemplateLineTest, WidthLines) {
  struct Case {
    const char* line;
    int width;
  } cases[] = {
      {"%width 100\n", 100}, {"%WIDTH \t 40 x\n", 40}, {"%width 200\n", 78}, {"%width 0\n", 78},
      {"%width abc\n", 78},  {"%width 99999999999\n", 78}, {"%width 160\n", 160}, {"%width\n", 50},
  };
  for (const Case& c : cases) {
    test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
    scope.templateWidth = 50;
    ReadAll(scope, std::string(c.line) + "%end\n");
    EXPECT_EQ(scope.templateWidth, c.width) << c.line;
  }
  // The width stays for templates read later.
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  ReadAll(scope, "%width 100\n%end\n");
  ReadAll(scope, "%print\nA\n%end\n");
  EXPECT_EQ(scope.templateWidth, 100);
}

TEST(ReadTemplateLineTest, LongLinesAreCutAt255) {
  test::TestContext tc;
  MacroScope scope(tc.ctx.reports.runMacros, tc.ctx.diagnostics);
  // The rest of the long line is thrown away, not handed out as further lines, so the listing has
  // a single entry.
  const std::string listing = ReadAll(scope, "%print\n" + std::string(100000, 'x') + "\n%end\n");
  EXPECT_EQ(listing, "p:" + std::string(255, 'x') + "|");
  // A continued line is cut when joined as well.
  const std::string joined = ReadAll(scope, "%print\n" + std::string(200, 'a') + "\\\n" + std::string(200, 'b') +
                                             "\n%end\n");
  EXPECT_EQ(joined, "p:" + std::string(200, 'a') + std::string(55, 'b') + "|");
}

}  // namespace
}  // namespace qorva
