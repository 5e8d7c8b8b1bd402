/*
 * Checks how configuration text is compiled into the binary records of QORVA.bin and how those
 * records are read back as settings. The earlier tests compare the records byte by byte or look at
 * the messages, and the later ones mostly read the file for a chosen section and check the
 * settings that result. Text, Number and Head spell out the record bytes by hand, both as expected
 * output and to build damaged files for the reader. A test compiles or writes the file before
 * reading it, and the messages and the cutlog list carry over between calls in one test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/keyword_table.h"
#include "config_fixture.h"

namespace qorva::test {
namespace {

// A text value is the marker 80h, one length byte and the characters without a closing zero, so
// "me" is 80 02 6D 65. The length has to fit its byte, so a value may have at most 255 characters.
std::string Text(const std::string& value) {
  return std::string("\x80") + static_cast<char>(value.size()) + value;
}

// A number value is the marker 81h and four bytes, lowest first: 500 (1F4h) gives 81 F4 01 00 00.
// Negative numbers come in wrapped to unsigned, so -3u gives FD FF FF FF after the marker.
std::string Number(uint32_t value) {
  std::string out("\x81");
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A record opens with the keyword, the count of values that follow and the section, which is 255
// for a line without a [n] prefix. The braces build the string from single characters, so a count
// of zero stays in it as a byte.
std::string Head(int keyword, int count, int section) {
  return {static_cast<char>(keyword), static_cast<char>(count), static_cast<char>(section)};
}

TEST_F(ConfigTest, TranslatesLinesIntoRecords) {
  struct Case {
    const char* line;
    std::string record;
  };
  // An option word is a single byte without a marker, and a `+` after it adds 40h: total is 1 and
  // summary 2, so total+summary is 41 02. The count takes in texts, numbers and options alike,
  // which makes 4 for `16 total+summary,graphic`.
  const Case cases[] = {
      {"Log /mailer/T-Mail.log Cut 500 200",
       Head(kKwLog, 4, 255) + Text("/mailer/T-Mail.log") + "\x01" + Number(500) + Number(200)},
      {"[3]selflog q.log normal", Head(kKwSelflog, 2, 3) + Text("q.log") + "\x03"},
      {"   [3]   SELFLOG q.log", Head(kKwSelflog, 1, 3) + Text("q.log")},
      {"postfiles 16 total+summary,graphic",
       Head(kKwPostfiles, 4, 255) + Number(16) + "\x41\x02\x03"},
      {"nodes 2:9999/* all !2:9999/100",
       Head(kKwNodes, 3, 255) + Text("2:9999/*") + Text("*:*/*.*") + Text("!2:9999/100")},
      {"from   John  Doe   ; the sysop", Head(kKwFrom, 1, 255) + Text("John  Doe")},
      {"kill total,summary", Head(kKwKill, 2, 255) + "\x01\x02"},
      {"statistics ; nothing", Head(kKwStatistics, 0, 255)},
      {"area NetMail pvt,K/S+loc", Head(kKwArea, 4, 255) + Text("NetMail") + "\x01\x48\x09"},
      {"topkt 2:5020/1 Secret Word", Head(kKwTopkt, 2, 255) + Text("2:5020/1") + Text("Secret Word")},
      {"cutlog /var/log/x.log -3", Head(kKwCutlog, 2, 255) + Text("/var/log/x.log") + Number(-3u)},
      {"t-hist \\fido\\t-mail.hst", Head(kKwTHist, 1, 255) + Text("\\fido\\t-mail.hst")},
  };
  // Each pass compiles into the same QORVA.bin, so the records read back are those of this case
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Compile(std::string(c.line) + "\n"), "");
    EXPECT_EQ(Records(), c.record);
  }
  // The output gathers over the whole loop, so this one check covers every case.
  EXPECT_EQ(tc.Output().find("[?]"), std::string::npos) << tc.Output();
  // It may hold the packet password: readable by its owner only.
  EXPECT_EQ(std::filesystem::status(home.path() / "QORVA.bin").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ConfigTest, ReportsBadLinesAndKeepsTranslating) {
  ASSERT_EQ(Compile("kill total, summary\n"
                    "[300]log /a.log\n"
                    "frobnicate 1\n"
                    "output c:\\reports\n"
                    "frompkt 2:5020/x\n"
                    "cutlog /x.log 12k\n"
                    "statistics total,graphs+cps\n"
                    "filelist *.pkt\n"),
            "");
  // What a bad line leaves behind differs: `total,` keeps its option but loses the word after the
  // space, section 300 becomes global, and the unknown keyword leaves no record. The doubtful path
  // and address are kept as written, 12k is stored as -1, and `graphs` is dropped while cps (5)
  // stays.
  EXPECT_EQ(Records(), Head(kKwKill, 1, 255) + "\x01" +                  //
                           Head(kKwLog, 1, 255) + Text("/a.log") +      //
                           Head(kKwOutput, 1, 255) + Text("c:\\reports") +  //
                           Head(kKwFrompkt, 1, 255) + Text("2:5020/x") +  //
                           Head(kKwCutlog, 2, 255) + Text("/x.log") + Number(-1u) +  //
                           Head(kKwStatistics, 2, 255) + "\x01\x05" +    //
                           Head(kKwFilelist, 1, 255) + Text("*.pkt"));
  const std::string out = tc.Output();
  // The number after E160 is the line in the source text, counted from 1.
  EXPECT_NE(out.find("[?] E156 E160 1: \"total,\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[?] E159 E160 2: \"[300]log\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[?] E157 E160 3: \"frobnicate\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[?] E156 E160 4: \"c:\\reports\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[?] E156 E160 5: \"2:5020/x\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[?] E156 E160 6: \"12k\"\n"), std::string::npos) << out;
  // An unknown option word is named with its keyword; the words after it
  // still apply.
  EXPECT_NE(out.find("[?] E247 \"graphs\" E248 statistics, E160 7\n"), std::string::npos) << out;
  // Compile still returned an empty string above, so this flag is what tells a caller that some
  // lines were bad.
  EXPECT_TRUE(tc.ctx.run.configProblem);
}

TEST_F(ConfigTest, AnAliasNameInPlaceOfAnAddressIsShownButIsNoProblem) {
  ASSERT_EQ(Compile("nodes Hub !Neighbour\n"), "");
  EXPECT_NE(tc.Output().find("[?] E156 E160 1: \"Hub\"\n"), std::string::npos) << tc.Output();
  EXPECT_FALSE(tc.ctx.run.configProblem);
  // The flag was still clear after the first text, so it is this malformed address that sets it.
  ASSERT_EQ(Compile("nodes 2:50x0/*\n"), "");
  EXPECT_TRUE(tc.ctx.run.configProblem);
}

// CompileConfig is called directly here, because the fixture's Compile would first write the very
// file whose absence is tested.
TEST_F(ConfigTest, FailsWhenFilesCannotBeUsed) {
  // Names are shown as given, with their directory and case.
  // Each with the system's reason.
  EXPECT_EQ(CompileConfig(ctx, home.str() + "Missing.ctl"),
            "E154 " + home.str() + "Missing.ctl: No such file or directory");
  // A directory given as the configuration is not read as an empty one.
  std::filesystem::create_directory(home.path() / "conf.d");
  EXPECT_EQ(CompileConfig(ctx, home.str() + "conf.d"), "E154 " + home.str() + "conf.d: Is a directory");
  WriteFile(home.path() / "QORVA.ctl", "log x\n");
  // Only the output directory is made unusable. The error expected below names QORVA.bin, which
  // shows that the source was found although its name is given in another case.
  ctx.run.homeDirectory = home.str() + "no/such/dir/";
  EXPECT_EQ(CompileConfig(ctx, home.str() + "qorva.ctl"),
            "E158 " + home.str() + "no/such/dir/QORVA.bin: No such file or directory");
}

TEST_F(ConfigTest, FirstNonEmptyValueWinsInFileOrder) {
  ASSERT_EQ(Compile("output /global\n[1]output /own\n"), "");
  // A read for section 1 takes global records and those of section 1 alike, so the order in the
  // file decides and a section's own value has no precedence.
  ReadCompiledConfig(ctx, 1);
  EXPECT_EQ(settings().output, "/global");
  ASSERT_EQ(Compile("[1]output /own\noutput /global\n"), "");
  ReadCompiledConfig(ctx, 1);
  EXPECT_EQ(settings().output, "/own");
  // The record of section 1 is passed over here, although it comes first in the file.
  ReadCompiledConfig(ctx, 2);
  EXPECT_EQ(settings().output, "/global");
  ReadCompiledConfig(ctx, 255);
  EXPECT_EQ(settings().output, "/global");
}

TEST_F(ConfigTest, ReadsOptionsNumbersAndSpecialKeywords) {
  ASSERT_EQ(Compile("log /a.log cut,renlog 500\n"
                    "[1]log /b.log kill 7 8\n"
                    "nodes 2:5020/*\n"
                    "[1]nodes 2:9999/*\n"
                    "nodes 1:*/*\n"
                    "[2]topkt 2:5020/2 pw\n"
                    "topkt 2:5020/3\n"
                    "postfiles 16 total+summary\n"
                    "[1]postfiles 0 cps\n"
                    "statistics summary,multiline\n"
                    "cps max+top\n"
                    "filelist *.* hidearc\n"
                    "twitinfo /x/y\n"
                    "selflog q.log debug\n"
                    "area echo k/s\n"),
            "");
  ReadCompiledConfig(ctx, 1);
  const SectionSettings& s = settings();
  EXPECT_EQ(s.log, "/a.log");
  // Options of both log records add up, while the file name stays that of the first.
  EXPECT_TRUE(s.logOptions.cut && s.logOptions.kill);
  EXPECT_EQ(s.logOptions.rename, 2);
  // Numbers fill the places still free: 500 takes the first, 7 from the second record takes the
  // second, and 8 finds none left.
  EXPECT_EQ(s.logOptions.firstNumber, 500);
  EXPECT_EQ(s.logOptions.secondNumber, 7);
  EXPECT_EQ(s.nodes, "2:5020/* 1:*/*");  // only the section number of the first record
  EXPECT_EQ(s.topkt, "2:5020/3");
  EXPECT_EQ(s.postfiles, "16");
  // The option lists of both postfiles records are joined into total, summary and cps, and kind 0
  // marks the end. The number 16 came first, so the later 0 does not replace it.
  EXPECT_EQ(s.postingList[0].kind, kReportTotal);
  EXPECT_TRUE(s.postingList[0].join);
  EXPECT_EQ(s.postingList[1].kind, kReportSummary);
  EXPECT_FALSE(s.postingList[1].join);
  EXPECT_EQ(s.postingList[2].kind, kReportCps);
  EXPECT_EQ(s.postingList[3].kind, 0);
  EXPECT_TRUE(s.statistics.total && s.statistics.summary && s.multiline);
  EXPECT_EQ(s.cps.mode, 1);
  EXPECT_TRUE(s.cps.top);
  EXPECT_TRUE(s.filelistOptions.hidearc && s.filelistOptions.sizearc);
  EXPECT_FALSE(s.filelistOptions.sizepkt);
  EXPECT_EQ(s.twitinfo, "/x/y");
  EXPECT_EQ(ctx.selfLog.level, 4);
  // The option k/s has code 8 in the record and sets bit 7, one less than its code.
  EXPECT_EQ(s.areaAttributes, 1 << 7);

  ReadCompiledConfig(ctx, 2);
  EXPECT_EQ(settings().topkt, "2:5020/2 pw");  // section 2 supplied the first topkt
  EXPECT_EQ(settings().log, "/a.log");
  // The 7 came from a record of section 1, so its absence shows that a new read starts from the
  // defaults and not from the settings of the last one.
  EXPECT_EQ(settings().logOptions.secondNumber, 0);
  EXPECT_EQ(ctx.config.sectionSet, SectionSet().set(1).set(2).set(255));
}

TEST_F(ConfigTest, ResetsToDefaultsWithoutCompiledConfiguration) {
  // Values unlike the defaults are set first, so that the checks can tell a reset from settings
  // left alone. Nothing was compiled, so there is no QORVA.bin to read.
  settings().statistics.cps = true;
  settings().twitinfo = "x";
  ReadCompiledConfig(ctx, 255);
  EXPECT_EQ(settings().twitinfo, ",-1");
  EXPECT_TRUE(settings().statistics.total);
  EXPECT_FALSE(settings().statistics.cps);
  EXPECT_EQ(settings().postingList[0].kind, kReportGraphic);
  EXPECT_EQ(settings().postingList[1].kind, kReportSummary);
  EXPECT_TRUE(settings().postingList[0].join && settings().postingList[1].join);
}

TEST_F(ConfigTest, CutlogListTakesGlobalLinesOfTheFirstReadOnly) {
  ASSERT_EQ(Compile("cutlog /a.log 100 50\n[255]cutlog /c.log\n"
                    "[1]cutlog /b.log 1 2\ncutlog " + std::string(130, 'x') + "\n"),
            "");
  // The three global lines give three entries, and the two further reads must neither add the line
  // of section 1 nor repeat the global ones.
  ReadCompiledConfig(ctx, 255);
  ReadCompiledConfig(ctx, 1);
  ReadCompiledConfig(ctx, 255);
  ASSERT_EQ(ctx.config.cutlogList.size(), 3u);
  EXPECT_EQ(ctx.config.cutlogList[0].fileName, "/a.log");
  EXPECT_EQ(ctx.config.cutlogList[0].firstNumber, 100);
  EXPECT_EQ(ctx.config.cutlogList[0].secondNumber, 50);
  EXPECT_EQ(ctx.config.cutlogList[1].fileName, "/c.log");
  EXPECT_EQ(ctx.config.cutlogList[1].firstNumber, 0);
  // A name of 130 characters is cut to 119.
  EXPECT_EQ(ctx.config.cutlogList[2].fileName, std::string(119, 'x'));
  // "[255]" is not a section number: the line is reported and global.
  EXPECT_NE(tc.Output().find("E159 E160 2"), std::string::npos);
}

TEST_F(ConfigTest, ReadsDamagedCompiledConfigurationSafely) {
  // The offset 0003h in the message is that of the value byte, just after the three bytes of the
  // head. The closing zero is added as a character, since inside a literal it would end the
  // string.
  WriteFile(home.path() / "QORVA.bin", Head(kKwLanguage, 1, 255) + "\x01" + '\0');
  ReadCompiledConfig(ctx, 7);
  EXPECT_EQ(tc.Output(), "[?] Unknown type variable [7] at 0003h: 01\n");

  // Records cut short or holding unknown bytes end the reading; what came
  // before them is kept.
  const std::string good = Head(kKwFrom, 1, 255) + Text("me");
  // The first text claims 80 characters (50h) but has four, the second record counts two values
  // but holds one, and the number has one byte of its four. The last entry is a head of only two
  // bytes.
  const std::string damaged[] = {
      Head(kKwLog, 1, 255) + "\x80\x50/abc",
      Head(kKwLog, 2, 255) + Text("/a"),
      Head(kKwCutlog, 2, 255) + Text("/a") + "\x81\x01",
      Head(200, 1, 255) + Text("x"),
      Head(kKwLog, 1, 255) + "\xff",
      std::string("\x05\x01"),
  };
  for (const std::string& tail : damaged) {
    WriteFile(home.path() / "QORVA.bin", good + tail);
    ReadCompiledConfig(ctx, 255);
    EXPECT_EQ(settings().from, "me");
  }
}

TEST_F(ConfigTest, SurvivesMalformedConfigurationText) {
  // The length 9 is given for the first line because its first byte is zero, and without it the
  // string would be empty.
  const std::string lines[] = {
      std::string("\x00\xff\x01\x80\x81 log", 9),
      std::string(10000, 'a'),
      "log " + std::string(10000, '/'),
      "[",
      "[]",
      "[3",
      "[3 log /x.log",
      "[-1]log /x.log",
      "[99999999999999999999]log /x.log",
      "]log",
      "nodes " + std::string(40, 'a') + std::string(200, 'l'),
      "nodes allallallallallallallallallallallallallallallallallallallallallallallall",
      "postfiles 99999999999999 total+",
      "postfiles - +",
      "log /x.log cut 2147483648 -2147483648",
      "kill ,,,",
      "statistics +++",
      "area \xb0\xb1 pvt",
      "topkt",
      "period 99999999999-99999999999,99:99",
      "from \t \t",
      "aliases " + std::string(300, '\\'),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  ASSERT_EQ(Compile(text), "");
  // Every record is whole: walk them as the reader does.
  const std::string bin = Records();
  std::size_t p = 0;
  // Each pass steps over one record, and the bounds are checked before the head and before each
  // value is read.
  while (p < bin.size()) {
    ASSERT_LE(p + 3, bin.size());
    const int keyword = static_cast<uint8_t>(bin[p]);
    const int count = static_cast<uint8_t>(bin[p + 1]);
    ASSERT_GE(keyword, 1);
    ASSERT_LE(keyword, kKeywordCount);
    p += 3;
    for (int i = 0; i < count; ++i) {
      ASSERT_LT(p, bin.size());
      const uint8_t kind = static_cast<uint8_t>(bin[p]);
      // A text takes 2 bytes plus its length, a number 5 and an option 1. If a text marker were
      // the last byte, bin[p + 1] would read the string's closing zero, and p would then pass the
      // end and fail the next check.
      p += kind == 0x80 ? 2 + static_cast<uint8_t>(bin[p + 1]) : kind == 0x81 ? 5 : 1;
    }
    ASSERT_LE(p, bin.size());
  }
  // Lines of `nodes` are joined into one setting, so the limit of 255 has to hold for the joined
  // text and not just for each line.
  for (int section : {255, 0, 3}) {
    ReadCompiledConfig(ctx, section);
    EXPECT_LE(settings().nodes.size(), 255u);
  }
  // A file created in the home directory by any of these lines would raise the count.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // QORVA.ctl and QORVA.bin only
}

}  // namespace
}  // namespace qorva::test
