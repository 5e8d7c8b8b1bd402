/*
 * Checks the filelist report by its exact text. Small file descriptions become file records in a
 * section's store, the scan is ended, the report runs, and the written file is compared with the
 * expected lines. The table test goes through one helper that sets mask and options, while the
 * later tests set up the section themselves because they look at the period line, the store or a
 * missing output. Records go in before the scan is ended, and the report runs only after that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report_step.h"
#include "logs/paged_store.h"
#include "reports/reports.h"
#include "reports/total_fixture.h"

namespace qorva {
namespace {

using test::At;
using test::ReportSection;

const FtnAddress kNodeA{2, 5020, 1, 0};
const FtnAddress kNodeB{2, 5020, 2, 0};

// The %print line makes the period the first line of the report. The divider writes "--" before
// each block of one node and day, and the address shows only in the first row of a block, so later
// rows start with "|".
const char* const kTemplate =
    "%print\n@Date\n%body.div\n--\n%body\n"
    "@OneAddress|@Date|@BTime@Dash@ETime|@Direction|@Name|@Size|@Online|@CPS\n%end\n";

// A size of -1 stands for an unknown size, and negative bytes for a failed transfer, listed with
// "skip" instead of a speed.
struct File {
  FtnAddress node;
  const char* name;
  int32_t start;
  int32_t seconds;
  int32_t size;
  int32_t bytes;
};

// The end is derived from start and duration, so 10:00:00 plus 10 seconds reads 10:00:10. Every
// record is inbound, hence the "i" in the expected rows.
FileRecord Record(const File& f) {
  FileRecord r;
  r.name = f.name;
  r.startTime = f.start;
  r.endTime = f.start + f.seconds;
  r.size = f.size;
  r.bytes = f.bytes;
  r.inbound = 1;
  return r;
}

struct Options {
  bool sizepkt = false, hidepkt = false, sizefiles = false, hidefiles = false, hideskipped = false;
};

// Runs the filelist report over the files with the given mask and options;
// returns the report without its first line (the period).
std::string RunFilelist(ReportSection& section, const std::string& mask, const Options& o,
                        const std::vector<File>& files) {
  SectionSettings& s = section.ctx.config.settings;
  s.filelist = mask;
  FilelistOptions& f = s.filelistOptions;
  // Hiding switches the matching size option on too, so a case that names only hidepkt runs with
  // sizepkt and hidepkt set.
  f.sizepkt = o.sizepkt || o.hidepkt;
  f.hidepkt = o.hidepkt;
  f.sizefiles = o.sizefiles || o.hidefiles;
  f.hidefiles = o.hidefiles;
  f.hideskipped = o.hideskipped;
  section.Template("STF.TPL", kTemplate);
  for (const File& file : files) section.ctx.logs.store.AddFileRecord(file.node, Record(file));
  section.EndScan();
  RunReport(section.ctx, FilelistReport);
  const std::string report = section.Report('f');
  // Without a newline, find gives npos and npos + 1 wraps to 0, so the whole text is returned.
  return report.substr(report.find('\n') + 1);
}

TEST(FilelistReportTest, ListedFilesAndSumLines) {
  const int32_t day1 = At(2, 1, 10, 0);
  const int32_t day2 = At(2, 2, 9, 0);
  const File zip{kNodeA, "a.zip", day1, 10, 10000, 10000};
  const File pkt1{kNodeA, "0001.pkt", day1 + 60, 1, 100, 100};
  const File pkt2{kNodeA, "0002.PKT", day1 + 120, 2, 200, 200};
  const File out{kNodeA, "x.out", day1 + 180, 3, 300, 300};
  // Goes to the files sum even though the mask "*.*" matches it: 50 bytes in 4 seconds give 12,
  // the fraction cut off.
  const File req{kNodeA, "files.req", day1 + 240, 4, 50, 50};
  const File failed{kNodeA, "b.zip", day1 + 300, 5, 9000, -400};
  // Adds its time but no size to a sum: with a.zip that is 10,000 bytes in 10 + 6 seconds, so 625.
  const File unknown{kNodeA, "c.zip", day1 + 360, 6, -1, 1};
  const File tic{kNodeA, "d.tic", day1 + 420, 7, 70, 70};
  const File nextDay{kNodeA, "e.zip", day2, 2, 2000, 2000};
  const std::string zipLine = "|01/02|10:00:00-10:00:10|i|a.zip|10,000 | 0:00:10|1000";
  // The .pkt, .PKT and .out files together: 100 + 200 + 300 bytes in 1 + 2 + 3 seconds, so 600 at
  // a speed of 100.
  const std::string packets = "|01/02| | |  Packets   |600 | 0:00:06| 100";
  struct Case {
    const char* name;
    const char* mask;
    Options options;
    std::vector<File> files;
    // In the capped case three sizes add up to 6,000,000,000, shown as 5,722M. In zero seconds the
    // speed stops at the 32-bit limit and shows as 3G; wrapped round it would be about 1.7
    // billion.
    std::string expected;
  } cases[] = {
      {"packets summed after the day's files", "*.*", {.sizepkt = true}, {zip, pkt1, pkt2, out},
       "--\n2:5020/1" + zipLine + "\n" + packets + "\n"},
      {"hidden packets leave no trace", "*.*", {.hidepkt = true}, {zip, pkt1, pkt2}, "--\n2:5020/1" + zipLine + "\n"},
      {"a day of hidden packets only writes nothing", "*.*", {.hidepkt = true}, {pkt1, pkt2}, ""},
      {"requests go to the files line", "*.*", {}, {req},
       "--\n2:5020/1|01/02| | |   Files    |50 | 0:00:04|  12\n"},
      {"hidden files line: only packets could be listed", "*.*", {.sizepkt = true, .hidefiles = true},
       {req, zip, pkt1}, "--\n2:5020/1|01/02| | |  Packets   |100 | 0:00:01| 100\n"},
      {"failed transfer", "*.*", {}, {failed},
       "--\n2:5020/1|01/02|10:05:00-10:05:05|i|b.zip|9,000 | 0:00:05|skip\n"},
      {"hideskipped", "*.*", {.hideskipped = true}, {failed}, ""},
      {"unknown size", "*.*", {.sizefiles = true}, {unknown, zip},
       "--\n2:5020/1|01/02| | |   Files    |10,000 | 0:00:16| 625\n"},
      {"unknown size listed", "*.*", {}, {unknown},
       "--\n2:5020/1|01/02|10:06:00-10:06:06|i|c.zip|--- | 0:00:06|   -\n"},
      {"no mask lists nothing", "", {}, {zip},
       "--\n2:5020/1|01/02| | |   Files    |10,000 | 0:00:10|1000\n"},
      {"negated mask", "!*.TIC", {}, {tic, zip},
       "--\n2:5020/1" + zipLine + "\n|01/02| | |   Files    |70 | 0:00:07|  10\n"},
      {"a speed beyond 32 bits is capped, not wrapped", "*.*", {.sizepkt = true},
       {{kNodeA, "1.pkt", day1, 0, 2000000000, 1}, {kNodeA, "2.pkt", day1, 0, 2000000000, 1},
        {kNodeA, "3.pkt", day1, 0, 2000000000, 1}},
       "--\n2:5020/1|01/02| | |  Packets   |5,722M| 0:00:00|  3G\n"},
      {"two days", "*.*", {}, {zip, nextDay},
       "--\n2:5020/1" + zipLine + "\n--\n2:5020/1|02/02|09:00:00-09:00:02|i|e.zip|2,000 | 0:00:02|1000\n"},
  };
  for (const Case& c : cases) {
    // A new section for each case keeps records and options of one case out of the next.
    ReportSection section(true);
    section.ctx.config.settings.statistics.filelist = true;
    EXPECT_EQ(RunFilelist(section, c.mask, c.options, c.files), c.expected) << c.name;
  }
}

TEST(FilelistReportTest, NodeRecordsAreDroppedWhetherShownOrNot) {
  ReportSection section(true);
  section.ctx.config.settings.statistics.filelist = true;
  // Selects only the second node, so a.zip must stay out of the report.
  section.ctx.config.settings.nodes = "2:5020/2";
  section.ctx.config.settings.filelist = "*.*";
  section.ctx.reports.metrics.firstPeriodText = "01/02 10:00:00";
  section.ctx.reports.metrics.lastPeriodText = "02/02 11:00:00";
  const std::vector<File> files = {{kNodeA, "a.zip", At(2, 1, 10, 0), 10, 100, 100},
                                   {kNodeB, "b.zip", At(2, 1, 11, 0), 10, 100, 100}};
  section.Template("STF.TPL", kTemplate);
  for (const File& file : files) section.ctx.logs.store.AddFileRecord(file.node, Record(file));
  section.EndScan();
  // Both nodes must hold records before the run, or the checks after it would pass without
  // anything being dropped.
  ASSERT_TRUE(section.ctx.logs.store.HasFileRecords(kNodeA));
  ASSERT_TRUE(section.ctx.logs.store.HasFileRecords(kNodeB));
  RunReport(section.ctx, FilelistReport);
  EXPECT_EQ(section.Report('f'),
            "(01/02 10:00:00 - 02/02 11:00:00)\n--\n2:5020/2|01/02|11:00:00-11:00:10|i|b.zip|100 | 0:00:10|  10\n");
  EXPECT_FALSE(section.ctx.logs.store.HasFileRecords(kNodeA));
  EXPECT_FALSE(section.ctx.logs.store.HasFileRecords(kNodeB));
}

TEST(FilelistReportTest, OnlyWhenSwitchedOn) {
  ReportSection section(true);
  section.ctx.config.settings.statistics.filelist = false;
  section.Template("STF.TPL", kTemplate);
  section.EndScan();
  RunReport(section.ctx, FilelistReport);
  EXPECT_FALSE(section.ReportExists('f'));
}

TEST(FilelistReportTest, MissingTemplateEndsTheRunWithCode2) {
  ReportSection section(true);
  // STF.TPL is not set up in this test, while a stored file gives the report something to list.
  section.ctx.logs.store.AddFileRecord(kNodeA, Record({kNodeA, "a.zip", At(2, 1, 10, 0), 10, 100, 100}));
  section.EndScan();
  section.ctx.reports.metrics.noSessions = false;
  test::ExpectMissingTemplate(section, FilelistReport);
}

}  // namespace
}  // namespace qorva
