/*
 * Checks how the lines of a compiled configuration, and the command-line options laid over them,
 * become the settings of a section. A test compiles a short text, evaluates a section by number
 * and reads the outcome through settings(); 255 takes the lines that stand under no [n] heading.
 * The settings live on from one evaluation to the next, so a test can hold a reference to them,
 * but a value left by an earlier evaluation can also show up in a later one. Texts that must end
 * the run go through ExpectFatal with the number of the expected message.
 */
#include <gtest/gtest.h>

#include "config_fixture.h"
#include <cstdio>
#include <string>

#include "core/calendar.h"

namespace qorva::test {
namespace {


// "Today" is 16/12/2026 in every test context.
TEST_F(ConfigTest, ParsesPeriodTexts) {
  // A null period means a configuration without the keyword. A single number counts days back from
  // today: 7 gives 16 - 7 = 09/12. In a pair the second number is a length in days, the first day
  // included: 20-3 starts on 26/11 and ends on 28/11.
  struct Case {
    const char* period;
    const char* shown;     // start date, start time, end date, end time
    // Needed beside the shown texts, which carry no year: 300-366 shows 19/02 twice, yet spans
    // 2026-02-19 to 2027-02-19. The two can also differ in the day: 31/04 is shown as typed, while
    // its moment rolls over to 1 May.
    const char* interval;  // the absolute start and end
  };
  const Case cases[] = {
      // Every day of the year: the year up to today.
      {nullptr, "01/01 00:00:00 31/12 23:59:59", "2025-12-17 00:00:00 2026-12-16 23:59:59"},
      {"7", "09/12 00:00:00 09/12 23:59:59", "2026-12-09 00:00:00 2026-12-09 23:59:59"},
      {"7-7", "09/12 00:00:00 15/12 23:59:59", "2026-12-09 00:00:00 2026-12-15 23:59:59"},
      {"0", "16/12 00:00:00 16/12 23:59:59", "2026-12-16 00:00:00 2026-12-16 23:59:59"},
      {"20-3", "26/11 00:00:00 28/11 23:59:59", "2026-11-26 00:00:00 2026-11-28 23:59:59"},
      {"400", "11/11 00:00:00 11/11 23:59:59", "2025-11-11 00:00:00 2025-11-11 23:59:59"},
      // A day count over a year covers all of it.
      {"300-366", "19/02 00:00:00 19/02 23:59:59", "2026-02-19 00:00:00 2027-02-19 23:59:59"},
      {"01/02-28/02,08:00-20:00", "01/02 08:00:00 28/02 20:00:00", "2026-02-01 08:00:00 2026-02-28 20:00:00"},
      {"01/02,08:00", "01/02 08:00:00 01/02 08:00:00", "2026-02-01 08:00:00 2026-02-01 08:00:00"},
      {"31/04", "31/04 00:00:00 31/04 23:59:59", "2026-05-01 00:00:00 2026-05-01 23:59:59"},
      {"1/3-5/3,8.30.15-9", "01/03 08:30:15 05/03 09:00:00", "2026-03-01 08:30:15 2026-03-05 09:00:00"},
      {"5,10", "11/12 10:00:00 11/12 10:00:00", "2026-12-11 10:00:00 2026-12-11 10:00:00"},
      // Dates across New Year: the start's year is the latest not after
      // today, the end follows it.
      {"28/12-04/01", "28/12 00:00:00 04/01 23:59:59", "2025-12-28 00:00:00 2026-01-04 23:59:59"},
      {"10/12-04/01", "10/12 00:00:00 04/01 23:59:59", "2026-12-10 00:00:00 2027-01-04 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period ? c.period : "none");
    // The null case still compiles a line, but one without a period, so the default is what gets
    // evaluated.
    ASSERT_EQ(Compile(c.period ? std::string("period ") + c.period + "\n" : "log x\n"), "");
    ASSERT_EQ(Evaluate(255), 0) << tc.Output();
    const SectionSettings& s = settings();
    EXPECT_EQ(s.periodStartDate + " " + s.periodStartTime + " " + s.periodEndDate + " " +
                  s.periodEndTime,
              c.shown);
    EXPECT_EQ(MomentText(s.periodStart) + " " + MomentText(s.periodEnd), c.interval);
  }
}

// The entry tells which part was refused: 120 a start that cannot be read, 121 a bad day count
// after a start given in days, 122 a start date or time out of range, 123 the same for the end. So
// 25:00 as the only time gives 122, while second 60 in the end time gives 123. February 30 is
// refused although 31/04 passes above.
TEST_F(ConfigTest, BadPeriodsEndTheRunWithTheirEntry) {
  struct Case {
    const char* period;
    int entry;
  };
  const Case cases[] = {
      {"30/02", 122},      {"29/02", 122},       {"x", 120},         {"-5", 120},
      {"1.3", 120},        {"7-0", 121},         {"7-x", 121},       {"7-01/02", 121},
      {"01/02-13/13", 123}, {"01/02,25:00", 122}, {"01/02,8:60", 122}, {"32/01", 122},
      {"01/02-02/02,1-1:2:60", 123},
  };
  for (const Case& c : cases) ExpectFatal(std::string("period ") + c.period + "\n", c.entry);
}

TEST_F(ConfigTest, CommandLineOverridesEverySection) {
  ASSERT_EQ(Compile("period 01/01-02/01\nstatistics total,multiline\n[1]log /a.log\n"
                    "[3]log /b.log\n"),
            "");
  Option('p', "7");
  // One usable number and one out of range: 3 must reach the section set, 300 must only be
  // reported.
  Option('n', "3,300");
  Option('g', "w");
  Option('z');
  Option('q');
  ASSERT_EQ(Evaluate(255), 0);
  // The second evaluation sees the same options again; it is what shows that the complaint about
  // 300 is not repeated.
  ASSERT_EQ(Evaluate(3), 0);
  EXPECT_EQ(settings().periodStartDate, "09/12");
  EXPECT_EQ(ctx.config.sectionSet, SectionSet().set(0).set(3));
  EXPECT_TRUE(settings().multiline);
  EXPECT_EQ(settings().graphicFactor, 3);
  EXPECT_TRUE(settings().total.protect && settings().summary.protect);
  const std::string out = tc.Output();
  EXPECT_NE(out.find("[?] E128: 300\n"), std::string::npos);
  EXPECT_EQ(out.find("E128", out.find("E128") + 1), std::string::npos);  // once per run

  // Replaces the whole option list without compiling again, so the new options must take effect at
  // evaluation alone. Section 1 has its own log, /a.log, which has to give way to the one from -s.
  ctx.run.options = {{'n', "1"}, {'s', "/tmp/x.log"}, {'l', "t.lng"}};
  ASSERT_EQ(Evaluate(1), 0);
  EXPECT_FALSE(settings().multiline);  // fewer than two sections
  EXPECT_EQ(settings().log, "/tmp/x.log");
  EXPECT_EQ(settings().language, "t.lng");
  EXPECT_EQ(ctx.config.sectionSet, SectionSet().set(0));
}

TEST_F(ConfigTest, MessageSizeFromPostfiles) {
  struct Case {
    const char* config;
    int size;
  };
  const Case cases[] = {
      {"log x\n", 12},
      {"postfiles 0\n", 12},
      {"postfiles 16\n", 16},
      {"postfiles 300\n", 255},
      {"postfiles -4\n", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // A size can outlive its evaluation, as the end of this test shows. Without the reset the 255
    // of one case could leak into the next, which expects 12.
    settings().messageSize = 12;
    ASSERT_EQ(Compile(c.config), "");
    ASSERT_EQ(Evaluate(255), 0);
    EXPECT_EQ(settings().messageSize, c.size);
  }
  // A section without a number keeps the size of the evaluation before it.
  ASSERT_EQ(Compile("[1]postfiles 20\n[2]log x\n"), "");
  // The order matters: section 1 sets 20, and section 2, which has no postfiles line, must still
  // find it.
  ASSERT_EQ(Evaluate(1), 0);
  ASSERT_EQ(Evaluate(2), 0);
  EXPECT_EQ(settings().messageSize, 20);
}

// Only total and sysop are switched on. So filelist, though named under both kill and postfiles,
// loses its kill flag and leaves posting entry 0 empty. The plus sign in sysop+total sets join on
// the sysop entry, and total follows as an entry of its own.
TEST_F(ConfigTest, ReportSwitchesPostingListAndKillFlagsAgree) {
  ASSERT_EQ(Compile("statistics total,sysop\nkill total,filelist\narea echo\nfrompkt 2:5020/1\n"
                    "postfiles 12 filelist,sysop+total\n"),
            "");
  ASSERT_EQ(Evaluate(255), 0);
  const SectionSettings& s = settings();
  EXPECT_TRUE(s.statistics.summary);  // the sysop report needs the summary tables
  EXPECT_TRUE(s.kill.summary);        // ... and its file goes after posting
  EXPECT_TRUE(s.kill.total);
  EXPECT_FALSE(s.kill.filelist);
  EXPECT_EQ(s.postingList[0].kind, 0);
  EXPECT_EQ(s.postingList[1].kind, kReportSysop);
  EXPECT_TRUE(s.postingList[1].join);
  EXPECT_EQ(s.postingList[2].kind, kReportTotal);

  ASSERT_EQ(Compile("statistics graphic,summary\nfrompkt 2:5020/1\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  for (const PostingEntry& e : settings().postingList) EXPECT_EQ(e.kind, 0);  // no area
}

// The echo and netmail rules differ. An echo area accepts its own frommsgid, and an unreadable
// topkt falls back to frompkt. A netmail area, recognised here inside the name MyNetMail whatever
// the case, takes frommsgid from frompkt and ends the run with 126 when topkt is absent or
// unreadable.
TEST_F(ConfigTest, PostingAddressesAreCheckedAndNormalised) {
  ASSERT_EQ(Compile("address 1:5020/77\narea Stats\nfrompkt 5020/1.0\nfrommsgid 2:5020/1.3\n"
                    "topkt 2:5020/2 SeCrEt\n"),
            "");
  ASSERT_EQ(Evaluate(255), 0);
  // Stays bound through the later compilations, so the checks further down read the newest
  // evaluation through it.
  SectionSettings& s = settings();
  EXPECT_EQ(s.frompkt, "1:5020/1");  // zone from the section's own address
  EXPECT_EQ(s.frommsgid, "2:5020/1.3");
  // A point of zero is written out here, whereas frompkt above drops the .0 it was given.
  EXPECT_EQ(s.topkt, "2:5020/2.0");
  EXPECT_EQ(s.packetPassword, "SeCrEt");
  EXPECT_FALSE(s.netmail);
  EXPECT_EQ(s.from, "QORVA");
  EXPECT_EQ(s.to, "All");
  EXPECT_EQ(s.subj, "E7");
  EXPECT_EQ(s.origin, "E8");
  EXPECT_EQ(ctx.config.defaultAddress, (FtnAddress{1, 5020, 77, 0}));

  ASSERT_EQ(Compile("area MyNetMail\nfrompkt 2:5020/1\nfrommsgid 2:5020/9\ntopkt 2:5020/2\n"
                    "to Boss\n"),
            "");
  ASSERT_EQ(Evaluate(255), 0);
  EXPECT_TRUE(s.netmail);
  EXPECT_EQ(s.frommsgid, "2:5020/1");
  EXPECT_EQ(s.to, "Boss");

  // A five-digit point is longer than the shown form; the posting
  // addresses keep it whole.
  ASSERT_EQ(Compile("area echo\nfrompkt 2:5020/1042.12345\ntopkt 2:5020/1042.12346\n"), "");
  // The two points differ in the last digit only, so cutting either to four digits would make them
  // equal. With no frommsgid line, that address is taken from frompkt.
  ASSERT_EQ(Evaluate(255), 0);
  EXPECT_EQ(s.frompkt, "2:5020/1042.12345");
  EXPECT_EQ(s.frommsgid, "2:5020/1042.12345");
  EXPECT_EQ(s.topkt, "2:5020/1042.12346");

  ASSERT_EQ(Compile("area echo\nfrompkt 2:5020/1\ntopkt nowhere\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  EXPECT_EQ(s.topkt, "2:5020/1");

  ExpectFatal("area netmail\nfrompkt 2:5020/1\ntopkt nowhere\n", 126);
  ExpectFatal("area netmail\nfrompkt 2:5020/1\n", 126);
  // A wildcard cannot serve as a sender address, so it fails with the same entry as a frommsgid
  // that is no address.
  ExpectFatal("area echo\nfrompkt 2:5020/*\n", 125);
  ExpectFatal("area echo\nfrompkt 2:5020/1\nfrommsgid x\n", 125);
}

TEST_F(ConfigTest, FillsDefaultsOfTextSettings) {
  // The x is not accepted as a counter and yields the default [00], while the bracketed [---]
  // below is kept. Paths gain a closing slash, and a backslash is turned into one.
  ASSERT_EQ(Compile("zerocounter x\nareapath /out\ntemplates tpl\\\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  EXPECT_EQ(settings().zerocounter, "[00]");
  EXPECT_EQ(settings().nodes, "*:*/*.*");
  EXPECT_EQ(settings().areapath, "/out/");
  EXPECT_EQ(settings().templates, "tpl/");
  ASSERT_EQ(Compile("zerocounter [---]\n"), "");
  ASSERT_EQ(Evaluate(255), 0);
  EXPECT_EQ(settings().zerocounter, "[---]");
  EXPECT_EQ(settings().templates, "");  // looked up in the home, then beside the program
}

TEST_F(ConfigTest, ReadsTheDownloadMarkAndOpensTheDownloadList) {
  std::string marks(1024, '\0');
  // Marks are four bytes per section, low byte first: section 3 starts at 3 * 4 = 12, and D2 04
  // reads as 0x04D2 = 1234.
  marks[12] = '\xD2';  // section 3: 1234
  marks[13] = '\x04';
  WriteFile(home.path() / "QORVA.Dlc", marks);
  ASSERT_EQ(Compile("dirlist /files.lst\n"), "");
  // The dirlist line stands under no heading, yet evaluating section 3 alone applies it.
  ASSERT_EQ(Evaluate(3), 0);
  EXPECT_EQ(ctx.run.downloadMark, 1234);
  EXPECT_TRUE(ctx.run.downloadListOpen);
  EXPECT_TRUE(std::filesystem::exists(home.path() / "QORVA.Lst"));

  // Fourteen bytes still hold both non-zero bytes of the mark but not its full four (12 to 15), so
  // the result must be 0 and not 1234.
  WriteFile(home.path() / "QORVA.Dlc", marks.substr(0, 14));  // short file
  ASSERT_EQ(Evaluate(3), 0);
  EXPECT_EQ(ctx.run.downloadMark, 0);
}

}  // namespace
}  // namespace qorva::test
