/*
 * Checks how a report template is found, read and turned into a report file. A typical test puts a
 * template into a temporary home directory, calls RunTemplate with a macro scope and callbacks,
 * and compares the bytes of the finished report. RunTemplate hands body lines to the body
 * callback, which stores macros and writes expanded lines through the TemplateRun it is given.
 * Failures surface as a thrown FatalExit, so those tests look at the exit code, the messages or
 * what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/report_step.h"
#include "core/fatal.h"
#include "core/self_log.h"
#include "reports/macro_store.h"
#include "reports/template_engine.h"
#include "support/test_support.h"

namespace qorva {
namespace {

// The letter becomes the third character of the name, in upper case: 't' gives STT.TPL. An empty
// setting means the home directory, a missing final slash is added and a backslash becomes a
// slash.
TEST(TemplateFileNameTest, DirectoryAndUpperCaseName) {
  test::TestContext tc;
  tc.ctx.run.homeDirectory = "/opt/qorva/";
  struct Case {
    const char* templates;
    char letter;
    const char* path;
  } cases[] = {
      {"", 't', "/opt/qorva/STT.TPL"},
      {"/etc/qorva/tpl/", 'a', "/etc/qorva/tpl/STA.TPL"},
      {"/etc/qorva/tpl", '1', "/etc/qorva/tpl/ST1.TPL"},
      {"tpl\\", 'c', "/opt/qorva/tpl/STC.TPL"},  // relative to the home directory
  };
  for (const Case& c : cases) {
    tc.ctx.config.settings.templates = c.templates;
    EXPECT_EQ(TemplateFileName(ReportView(tc.ctx).run(), c.letter), c.path) << c.templates;
  }
}

TEST(TemplateFileNameTest, FindsTheFileWhateverTheCaseOfItsName) {
  test::TestContext tc;
  test::TempDir home;
  tc.ctx.run.homeDirectory = home.str();
  test::WriteFile(home.path() / "stt.tpl", "x");
  // The path carries the name as it is on disk, not the upper-case form, which a case-sensitive
  // file system could not open here.
  EXPECT_EQ(TemplateFileName(ReportView(tc.ctx).run(), 't'), home.str() + "stt.tpl");
}

// tc must stay declared before macros, which is built from tc.ctx: members are built in this order
// and destroyed in reverse. Report() adds no separator, so it relies on home.str() ending with
// one.
struct RunFixture {
  test::TestContext tc;
  test::TempDir home;
  MacroScope macros{tc.ctx.reports.runMacros, tc.ctx.diagnostics};
  RunFixture() { tc.ctx.run.homeDirectory = home.str(); }
  std::string Report() const { return home.str() + "log.stt"; }
};

// A report that writes each record through the body line, with the divider
// before every second record.
void RunRecords(RunContext& ctx, const std::string& reportPath) {
  TemplateCallbacks callbacks;
  callbacks.start = [](TemplateRun& run) { run.macros.Store("Total", "0"); };
  callbacks.body = [](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen > 0) return;  // only the first body line lists records
    for (int i = 1; i <= 3; ++i) {
      // Odd records get the divider, so it comes before 1 and 3. With no %body.div in the template
      // dividerLine is empty, and writing it still gives a line end.
      if (i % 2 == 1) run.WriteExpanded(run.dividerLine);
      run.macros.Store("Num", std::to_string(i));
      run.WriteExpanded(bodyLine);
    }
    // Stored after the loop, so the same @Total reads 0 in the head, from the start callback, and
    // 3 in the foot.
    run.macros.Store("Total", "3");
  };
  MacroScope macros(ctx.reports.runMacros, ctx.diagnostics);
  RunTemplate(ReportView(ctx).run(), macros, 't', reportPath, callbacks);
}

TEST(RunTemplateTest, HeadBodyDividerAndFoot) {
  RunFixture f;
  test::WriteFile(f.home.path() / "StT.tpl",
                  "%width 12\n"
                  "%Title Sessions\n"
                  "%print\n"
                  "@center(@Title,12)|\n"
                  "Before: @Total\n"
                  "%body.div\n"
                  "----\n"
                  "%body\n"
                  "#@right(@Num,3)\n"
                  "%body\n"
                  "never\n"
                  "%print\n"
                  "Total: @Total\n"
                  "%end\n");
  // "Sessions" has 8 characters, so centring it in 12 puts two blanks on each side.
  RunRecords(f.tc.ctx, f.Report());
  EXPECT_EQ(test::ReadFile(f.Report()),
            "  Sessions  |\n"
            "Before: 0\n"
            "----\n"
            "#  1\n"
            "#  2\n"
            "----\n"
            "#  3\n"
            "Total: 3\n");
}

TEST(RunTemplateTest, WithoutDividerAnEmptyLineIsWritten) {
  RunFixture f;
  test::WriteFile(f.home.path() / "STT.TPL", "%body\n@Num\n%end\n");
  RunRecords(f.tc.ctx, f.Report());
  EXPECT_EQ(test::ReadFile(f.Report()), "\n1\n2\n\n3\n");
}

TEST(RunTemplateTest, MissingTemplateStopsTheRunWithCode2) {
  RunFixture f;
  test::WriteFile(f.Report(), "old report");
  // The level is raised and the log opened before the run, so that the message can be checked both
  // on the output and in qorva.log.
  f.tc.ctx.selfLog.level = 1;
  SelfLogOpen(f.tc.ctx, f.home.str() + "qorva.log");
  try {
    RunRecords(f.tc.ctx, f.Report());
    FAIL() << "no exit";
  } catch (const FatalExit& exit) {
    EXPECT_EQ(exit.exitCode, 2);
  }
  EXPECT_EQ(f.tc.Output(), "[?] Can't read " + f.home.str() + "STT.TPL: No such file or directory\n");
  EXPECT_EQ(test::ReadFile(f.home.str() + "qorva.log"),
            "\n16/12 12:00:00 Can't read " + f.home.str() + "STT.TPL: No such file or directory\n");
  // The template is opened before the report file is created.
  EXPECT_EQ(test::ReadFile(f.Report()), "old report");
}

TEST(RunTemplateTest, ARunCutShortLeavesThePreviousReportWhole) {
  RunFixture f;
  test::WriteFile(f.Report(), "previous report\n");
  test::WriteFile(f.home.path() / "STT.TPL", "%print\nHead\n%body\nx\n%end\n");
  TemplateCallbacks callbacks;
  // By now the head line has been processed, so the throw lands in the middle of a report. Neither
  // a partial report nor the .tmp file may remain.
  callbacks.body = [](TemplateRun&, const std::string&) { throw FatalExit{1}; };
  EXPECT_THROW(RunTemplate(ReportView(f.tc.ctx).run(), f.macros, 't', f.Report(), callbacks), FatalExit);
  EXPECT_EQ(test::ReadFile(f.Report()), "previous report\n");
  EXPECT_FALSE(std::filesystem::exists(f.Report() + ".tmp"));
}

TEST(RunTemplateTest, AReportThatCannotBeCreatedEndsTheRun) {
  RunFixture f;
  test::WriteFile(f.home.path() / "STT.TPL", "%print\nHead\n%end\n");
  const std::string report = f.home.str() + "missing/log.stt";
  try {
    RunTemplate(ReportView(f.tc.ctx).run(), f.macros, 't', report, TemplateCallbacks{});
    FAIL() << "no exit";
  } catch (const FatalExit& exit) {
    EXPECT_EQ(exit.exitCode, 2);  // ENOENT maps to 2
  }
  EXPECT_EQ(f.tc.Output(), "[?] Can't write " + report + ": No such file or directory (error 2)\n");
}

TEST(RunTemplateTest, BadTemplatesNeitherCrashNorHang) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the binary case contains zero bytes; its
    // explicit lengths, 21 and 8, must be recounted when the text changes.
    std::string content;
    std::string report;
  } cases[] = {
      {"very long line", "%print\n" + std::string(1 << 20, '@') + "\n%end\n", "\n"},  // 255 bare "@"
      {"long reference names", "%print\n@" + std::string(300, 'n') + "\n%end\n", std::string(254, 'n') + "\n"},
      {"binary bytes", std::string("%print\n\x01\x00\xFF@\x00x\n\x1A\n%end\n", 21), std::string("\x01\x00\xFF\x00x\n\x1A\n", 8)},
      {"unbalanced parentheses", "%print\n@left(@N,5\n@right(\n@center((((@N,4\n@centernr(@N,\n%end\n",
       "N,   \n     \n((@N \n  N\n"},
      {"unknown directives", "%%%\n%\n%foo\n%foo bar\n%print\n@foo\n%end\n", "bar\n"},
      {"missing end", "%print\nA\nB\n", "A\n"},
      {"only continuations", "%print\n\\\n\\\n\\\n", std::string()},
      {"body without records", "%body\n@N\n", std::string()},
  };
  for (const Case& c : cases) {
    RunFixture f;
    // Used by alignment calls without a usable width. "@left(@N,5" has no ")", so its last
    // character is lost, the name becomes "N," and the result is padded to 5.
    f.macros.templateWidth = 5;
    test::WriteFile(f.home.path() / "STT.TPL", c.content);
    TemplateCallbacks callbacks;
    callbacks.body = [](TemplateRun& run, const std::string& line) { run.WriteExpanded(line); };
    RunTemplate(ReportView(f.tc.ctx).run(), f.macros, 't', f.Report(), callbacks);
    const std::string report = test::ReadFile(f.Report());
    EXPECT_EQ(report, c.report) << c.name;
  }
}

TEST(RunTemplateTest, RandomTemplatesEndWithLinesOfAtMost255Bytes) {
  // Templates made of random pieces of template syntax and random bytes.
  const char* pieces[] = {"%print\n", "%body\n", "%body.div\n", "%end\n", "%width 3\n", "%width 999\n",
                          "@left(@", "@right(", "@center(", "@centernr(", "@Name", ",", ")", "(", "@",
                          "\\\n", "\n", "\r", ";", "%", "%M ", "x", "\t", " "};
  // A fixed seed gives the same templates on every run, so the round number in a failure message
  // is enough to find the template again.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and the callers take small
    // remainders, so the upper 16 bits are used.
    return seed >> 16;
  };
  // One fixture serves all rounds, so macros stored while one template runs are still in the scope
  // for the next.
  RunFixture f;
  for (int round = 0; round < 100; ++round) {
    std::string content;
    const uint32_t count = next() % 400;
    for (uint32_t i = 0; i < count; ++i) {
      if (next() % 8 == 0) {
        content += static_cast<char>(next() % 256);
      } else {
        content += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    if (next() % 4 == 0) content += std::string(next() % 2000, '@');
    test::WriteFile(f.home.path() / "STT.TPL", content);
    TemplateCallbacks callbacks;
    callbacks.body = [](TemplateRun& run, const std::string& line) {
      // The store cuts the value to 64 characters. Four @Name references take 20 bytes in the
      // template but 256 when expanded, enough to reach the limit of 255.
      run.macros.Store("Name", std::string(80, 'n'));
      run.WriteExpanded(run.dividerLine);
      run.WriteExpanded(line);
    };
    RunTemplate(ReportView(f.tc.ctx).run(), f.macros, 't', f.Report(), callbacks);
    const std::string report = test::ReadFile(f.Report());
    std::size_t start = 0;
    while (start < report.size()) {
      const std::size_t end = report.find('\n', start);
      // This has to stop the test: with end at npos, end + 1 wraps to 0 and the loop would start
      // over for ever. It also requires the last line to be terminated.
      ASSERT_NE(end, std::string::npos) << "round " << round;
      ASSERT_LE(end - start, 255u) << "round " << round;
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace qorva
