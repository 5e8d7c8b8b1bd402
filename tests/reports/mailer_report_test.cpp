/*
 * Checks how mailers are counted, ranked and given a percentage, and how the sysop and mailer
 * reports list systems. The table tests add names to a MailerTable and read back its order and
 * shares. The report tests share a fixture that switches both reports on and sets the node mask;
 * summaries and templates must be in place before RunReport writes the file that is then compared.
 */
#include "app/report_step.h"
#include "reports/mailer_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/chart_fixture.h"
#include "reports/reports.h"

namespace qorva {
namespace {

// Joins the table into one string, so that a single comparison covers order, counts and shares.
// Systems() counts repeated names too: T-Mail added twice and binkd once give 2 of 3, "66.7%".
std::string Listing(const MailerTable& table) {
  std::string text;
  for (const MailerCount& entry : table.Ordered()) {
    text += entry.name + "=" + std::to_string(entry.count) + " " + PercentText(entry.count, table.Systems()) +
            ";";
  }
  return text;
}

// Highest count first; equal counts by name in byte order, a prefix first,
// bytes above 127 after the ASCII letters; names differing in case are
// different mailers.
TEST(MailerTableTest, OrderByCountThenName) {
  struct Case {
    std::vector<std::string> names;
    std::string listing;
  } cases[] = {
      {{"T-Mail", "binkd", "T-Mail"}, "T-Mail=2 66.7%;binkd=1 33.3%;"},
      {{"y", "x"}, "x=1 50.0%;y=1 50.0%;"},
      {{"binkd", "BinkD"}, "BinkD=1 50.0%;binkd=1 50.0%;"},
      {{"binkd/1.0 x", "binkd/1.0"}, "binkd/1.0=1 50.0%;binkd/1.0 x=1 50.0%;"},
      {{"\xE0", "z", "\xE0"}, "\xE0=2 66.7%;z=1 33.3%;"},
      {{"z", "a", "m", "a", "z", "z"}, "z=3 50.0%;a=2 33.3%;m=1 16.7%;"},
  };
  for (const Case& c : cases) {
    MailerTable table;
    for (const std::string& name : c.names) table.Add(name);
    EXPECT_EQ(Listing(table), c.listing);
  }
}

// Halves round up: 1 of 16 is 6.25 and gives 6.3, 1 of 400 is 0.25 and gives 0.3. 1 of 2001 lies
// just below 0.05 and gives 0.0.
TEST(MailerTableTest, PercentWithOneDecimal) {
  struct Case {
    uint32_t count;
    uint32_t systems;
    const char* text;
  } cases[] = {{2, 3, "66.7%"}, {1, 3, "33.3%"},  {3, 3, "100.0%"},
               {1, 16, "6.3%"}, {1, 400, "0.3%"}, {1, 2001, "0.0%"}};
  for (const Case& c : cases) EXPECT_EQ(PercentText(c.count, c.systems), c.text);
}

// Sets only what these tests vary; the point is 0 and the other fields keep their defaults. An
// empty string means that the sysop or mailer is not known.
NodeSummary System(int16_t zone, int16_t net, int16_t node, const char* sysop, const char* mailer) {
  NodeSummary summary;
  summary.address = {zone, net, node, 0};
  summary.sysop = sysop;
  summary.mailer = mailer;
  return summary;
}

class SysopMailerTest : public ::testing::Test, public test::ChartFixture {
 protected:
  SysopMailerTest() {
    auto& settings = tc.ctx.config.settings;
    settings.statistics.sysop = true;
    settings.statistics.mailer = true;
    // Selects every zone but 3, so 3:3/3 must stay out of both reports although it has a sysop and
    // a mailer.
    settings.nodes = "*:*/*.* !3:*/*.*";
    StoreMacro(tc.ctx.reports.runMacros, nullptr, "Date", "(01/02 08:00:00 - 02/02 07:59:59)");
  }
  // Four systems qualify for the sysop report and three for the mailer report: 2:5020/10 has a
  // sysop but no mailer. The empty address and 2:2/2 have neither, and 3:3/3 is masked out.
  void AddStation() {
    AddSummaries({
        System(0, 0, 0, "", ""),
        System(1, 1, 1, "Ann Arbor", "binkd/1.0.3/Linux binkp/1.1"),
        System(2, 2, 2, "", ""),
        System(2, 5020, 10, "Bob Brown", ""),
        System(2, 5020, 11, "Cid Crane", "T-Mail 2600"),
        System(2, 5020, 12, "Dee Dale", "binkd/1.0.3/Linux binkp/1.1"),
        System(3, 3, 3, "Eve Excluded", "Excluded Mailer"),
    });
  }
  // Uses a template written into the work directory.
  void UseTemplate(char letter, const std::string& text) {
    // Both reports read this one setting, so a test that runs both after this call writes a
    // template for each letter.
    tc.ctx.config.settings.templates = work.str();
    test::WriteFile(work.path() / (std::string("ST") + letter + ".TPL"), text);
  }
};

// The heads show the period also when the run-wide values hold another
// Date: each report stores its own.
TEST_F(SysopMailerTest, ShippedTemplates) {
  AddStation();
  StoreMacro(tc.ctx.reports.runMacros, nullptr, "Date", "02/02");
  RunReport(tc.ctx, WriteSysopReport);
  RunReport(tc.ctx, WriteMailerReport);
  ExpectGolden(Report('s'), "sysop/station.txt");
  ExpectGolden(Report('m'), "mailer/station.txt");
}

// With two body parts the systems are listed twice; the sysop report writes
// its divider once, the mailer report before each list.
TEST_F(SysopMailerTest, TwoBodyParts) {
  AddStation();
  UseTemplate('s',
              "%print\nhead\n%body.div\n--\n%body\n@Address @SysOp\n%print\nmid\n%body\n@Address\n%end\n");
  UseTemplate('m', "%body.div\n==\n%body\n@Num @Count @Mailer\n%print\nmid\n%body\n@Percent\n%end\n");
  RunReport(tc.ctx, WriteSysopReport);
  RunReport(tc.ctx, WriteMailerReport);
  EXPECT_EQ(test::ReadFile(Report('s')),
            "head\n--\n1:1/1 Ann Arbor\n2:5020/10 Bob Brown\n2:5020/11 Cid Crane\n2:5020/12 Dee Dale\n"
            "mid\n1:1/1\n2:5020/10\n2:5020/11\n2:5020/12\n");
  // The shares are of the three systems with a known mailer, 2 of 3 and 1 of 3; 2:5020/10 is not
  // counted.
  EXPECT_EQ(test::ReadFile(Report('m')),
            "==\n1. 2 binkd/1.0.3/Linux binkp/1.1\n2. 1 T-Mail 2600\nmid\n==\n66.7%\n33.3%\n");
}

TEST_F(SysopMailerTest, NoQualifyingSystemWritesOnlyThePrintLines) {
  // Each system fails for another reason: 2:2/2 passes the mask but has no names, 3:3/3 has both
  // names but is masked out. With nothing to list, the divider is left out as well.
  AddSummaries({System(2, 2, 2, "", ""), System(3, 3, 3, "Eve Excluded", "Excluded Mailer")});
  UseTemplate('s', "%print\nhead\n%body.div\n--\n%body\n@Address\n%print\nfoot\n%end\n");
  RunReport(tc.ctx, WriteSysopReport);
  EXPECT_EQ(test::ReadFile(Report('s')), "head\nfoot\n");
  UseTemplate('m', "%print\nhead\n%body.div\n--\n%body\n@Mailer\n%print\nfoot\n%end\n");
  RunReport(tc.ctx, WriteMailerReport);
  EXPECT_EQ(test::ReadFile(Report('m')), "head\nfoot\n");
}

TEST_F(SysopMailerTest, NoSessionsDeletesAndSwitchedOffLeavesTheFiles) {
  for (char letter : {'s', 'm'}) test::WriteFile(Report(letter), "old");
  // The sysop and mailer switches stay on here: turning off the summary alone is enough to stop
  // both reports, and the old files remain.
  tc.ctx.config.settings.statistics.summary = false;
  RunReport(tc.ctx, WriteSysopReport);
  RunReport(tc.ctx, WriteMailerReport);
  EXPECT_EQ(test::ReadFile(Report('s')), "old");
  EXPECT_EQ(test::ReadFile(Report('m')), "old");
  tc.ctx.config.settings.statistics.summary = true;
  // With the reports on again but no sessions, the old files must go, or they would pass for
  // current ones.
  tc.ctx.reports.metrics.noSessions = true;
  RunReport(tc.ctx, WriteSysopReport);
  RunReport(tc.ctx, WriteMailerReport);
  EXPECT_FALSE(std::filesystem::exists(Report('s')));
  EXPECT_FALSE(std::filesystem::exists(Report('m')));
}

}  // namespace
}  // namespace qorva
