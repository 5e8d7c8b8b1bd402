/*
 * Expands system macros in short texts under the context numbers 0, 1 and 2 and compares whole
 * results. In the cases tried, @spc and @key are replaced in context 1 and @date in context 2; in
 * the other contexts tried their text stays as written. Two tests rest on the fake clock and the
 * fake uptime of the test context.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/report_step.h"
#include "core/run_state.h"
#include "reports/system_macros.h"
#include "support/test_support.h"

namespace qorva {
namespace {

TEST(ExpandSystemMacrosTest, ContextsAndArguments) {
  test::TestContext tc;
  tc.ctx.reports.metrics.firstPeriodText = "01/02 00:00:00";
  tc.ctx.reports.metrics.lastPeriodText = "03/02 23:59:59";
  const std::string pid = kShortVersionText;
  const std::string longPid = kVersionText;
  // @spc gives 1 to 255 blanks: 0, a letter or no argument gives one, 9999999 gives 255, and
  // "@spc(2" without its bracket still gives two.
  struct Case {
    const char* text;
    int context;
    std::string expanded;
  } cases[] = {
      {"by @pid", 0, "by " + pid},
      {"@PID!", 0, pid + "!"},
      {"@pidx", 0, pid + "x"},  // the keyword is a prefix of the word
      {"@longpid", 0, longPid},
      {"@filerun", 2, "qorva"},
      {"[@os]", 0, "[Linux 6.1]"},
      {"@date", 0, "@date"},  // kept for a later expansion
      {"@date", 1, "@date"},
      {"Period @date.", 2, "Period 01/02 00:00:00 - 03/02 23:59:59."},
      {"@spc(3)x", 1, "   x"},
      {"@spc(3)x", 0, "@spc(3)x"},
      {"@spc(0)x", 1, " x"},
      {"@spc(a)x", 1, " x"},
      {"@spc(2", 1, "  "},
      {"@spcx", 1, " x"},
      {"@spc(9999999)", 1, std::string(255, ' ')},
      {"mail@host", 0, "mail@host"},
      {"@", 0, "@"},
      {"@@pid", 0, "@" + pid},
      {"@ key", 1, "@ key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandSystemMacros(tc.ctx, c.text, c.context), c.expanded) << c.text << " " << c.context;
  }
}

TEST(ExpandSystemMacrosTest, KeyPausesTheHelpAndGivesCr) {
  test::TestContext tc;
  // A copy, because the pause moves the clock held in tc.platform.now.
  const LocalDateTime before = tc.platform.now;
  EXPECT_EQ(ExpandSystemMacros(tc.ctx, "more@key(5)", 1), "more\r");
  EXPECT_NE(tc.platform.now.second, before.second);  // about one second went by
  EXPECT_EQ(ExpandSystemMacros(tc.ctx, "more@key", 0), "more@key");
}

TEST(ExpandSystemMacrosTest, Uptime) {
  test::TestContext tc;  // the fake system has been up 1 day 1:01:01
  const std::string text = ExpandSystemMacros(tc.ctx, "@uptime", 0);
  // The word after the day count comes from the catalogue, so the check does not depend on its
  // wording.
  EXPECT_EQ(text, "1 " + tc.ctx.catalogue.Text(10) + " 01:01:01");
}

}  // namespace
}  // namespace qorva
