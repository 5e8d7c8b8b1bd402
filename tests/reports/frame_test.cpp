/*
 * Pins down what the reports share before they write anything: the letter and file name of a kind,
 * whether it is enabled, and what BeginReport does with an old file. The tests change settings and
 * metrics in the context between calls, and the view made at the start must see each change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/report_step.h"
#include "reports/report_frame.h"
#include "support/test_support.h"

namespace qorva {
namespace {

// The order here fixes the letters expected below, "tagfcdsm".
constexpr ReportKind kAllKinds[] = {ReportKind::Total, ReportKind::Summary, ReportKind::Graphic,
                                    ReportKind::Filelist, ReportKind::Cps, ReportKind::Disk,
                                    ReportKind::Sysop, ReportKind::Mailer};

TEST(ReportFrameTest, LettersAndFileNames) {
  test::TestContext tc;
  tc.ctx.run.workDirectory = "/var/spool/qorva/";
  tc.ctx.run.logName = "t-mail.log";
  std::string letters;
  for (ReportKind kind : kAllKinds) letters += ReportLetter(kind);
  EXPECT_EQ(letters, "tagfcdsm");
  // The log's extension gives way to ".st" and the letter, so t-mail.log becomes t-mail.sta.
  EXPECT_EQ(ReportFileName(tc.ctx.run, tc.ctx.config.settings, ReportKind::Summary), "/var/spool/qorva/t-mail.sta");
  // With multiline on, the name no longer depends on the log: "Station" takes its place.
  tc.ctx.config.settings.multiline = true;
  EXPECT_EQ(ReportFileName(tc.ctx.run, tc.ctx.config.settings, ReportKind::Mailer), "/var/spool/qorva/Station.Stm");
}

TEST(ReportFrameTest, EnableRules) {
  test::TestContext tc;
  ReportView view(tc.ctx);
  // A reference into the settings, so switches set through it reach the view made above.
  ReportSwitches& statistics = tc.ctx.config.settings.statistics;
  // Without `statistics` only the total report is made.
  for (ReportKind kind : kAllKinds) EXPECT_EQ(ReportEnabled(view.run(), kind), kind == ReportKind::Total);

  statistics.sysop = true;
  statistics.mailer = true;
  statistics.cps = true;
  EXPECT_FALSE(ReportEnabled(view.run(), ReportKind::Sysop));  // they need the summary pass
  EXPECT_FALSE(ReportEnabled(view.run(), ReportKind::Mailer));
  EXPECT_TRUE(ReportEnabled(view.run(), ReportKind::Cps));
  statistics.summary = true;
  EXPECT_TRUE(ReportEnabled(view.run(), ReportKind::Sysop));
  EXPECT_TRUE(ReportEnabled(view.run(), ReportKind::Mailer));
}

// A returned path means the report is to be written; no value means there is nothing to do, either
// because the kind is off or because the period had no sessions and the old file was deleted.
TEST(ReportFrameTest, BeginReportLeavesDeletesOrBinds) {
  test::TestContext tc;
  ReportView view(tc.ctx);
  const SectionMetrics& metrics = tc.ctx.reports.metrics;
  test::TempDir work;
  tc.ctx.run.workDirectory = work.str();
  tc.ctx.run.logName = "binkd.log";
  tc.ctx.config.settings.statistics.disk = true;
  tc.ctx.config.settings.statistics.filelist = true;
  // Old files must exist first, so that a file left alone and a deleted one can be told apart.
  for (char letter : std::string("tagfd")) test::WriteFile(work.str() + "binkd.st" + letter, "old");

  // Not enabled: the file is left as it is.
  EXPECT_FALSE(BeginReport(view.run(), metrics, ReportKind::Summary).has_value());
  EXPECT_TRUE(std::filesystem::exists(work.str() + "binkd.sta"));

  tc.ctx.reports.metrics.noSessions = true;
  EXPECT_FALSE(BeginReport(view.run(), metrics, ReportKind::Filelist).has_value());
  EXPECT_FALSE(std::filesystem::exists(work.str() + "binkd.stf"));
  EXPECT_FALSE(BeginReport(view.run(), metrics, ReportKind::Filelist).has_value());  // already gone: no error
  // The total and disk reports do not depend on the flag.
  EXPECT_EQ(BeginReport(view.run(), metrics, ReportKind::Total), work.str() + "binkd.stt");
  EXPECT_EQ(BeginReport(view.run(), metrics, ReportKind::Disk), work.str() + "binkd.std");

  tc.ctx.reports.metrics.noSessions = false;
  // The file was deleted above, but a path is still given: it need not exist beforehand.
  EXPECT_EQ(BeginReport(view.run(), metrics, ReportKind::Filelist), work.str() + "binkd.stf");
}

}  // namespace
}  // namespace qorva
