// The shipped templates over a small station: the total, summary and
// filelist reports compared byte for byte with files checked by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "app/report_step.h"
#include "logs/paged_store.h"
#include "reports/reports.h"
#include "reports/total_fixture.h"
#include "support/golden.h"

namespace qorva {
namespace {

using test::At;
using test::ReportSection;

// Starts from test::Session, so `online` stays the plain span from start to end, 330 seconds for
// the first session below. The flags are replaced as a whole, so a session that ended well needs
// kSuccess among those given.
SessionRecord Make(FtnAddress remote, int32_t start, int32_t end, int32_t speed, uint16_t flags,
                   int32_t received, int32_t sent) {
  SessionRecord s = test::Session(remote, start, end);
  s.speed = speed;
  s.flags = flags;
  s.received = received;
  s.sent = sent;
  return s;
}

// Takes the end and the duration and works out the start: big.zip ends at 12:25:00 after 1500
// seconds, so it starts at 12:00:00. `size` and `bytes` are separate because they may differ, as
// in bad.zip with 100000 and -20000.
FileRecord File(const char* name, int32_t end, int32_t seconds, int32_t size, int32_t bytes, bool inbound) {
  FileRecord f;
  f.name = name;
  f.startTime = end - seconds;
  f.endTime = end;
  f.size = size;
  f.bytes = bytes;
  f.inbound = inbound ? 1 : 0;
  return f;
}

// Each file's times lie within a session of the same address. EndScan comes last because it
// flushes the sessions and file nodes, so new records belong above it.
void FillStation(ReportSection& section) {
  const FtnAddress hub{2, 5020, 1, 0};
  const FtnAddress point{2, 5020, 1, 3};
  const FtnAddress far{2, 5030, 200, 0};
  SessionRecord s1 = Make(hub, At(2, 1, 10, 10), At(2, 1, 10, 15, 30), kSpeedBinkp,
                          kBinkp | kProtected | kSuccess, 123456, 4567);
  s1.minCps = 1000;
  s1.maxCps = 5000;
  s1.sysop = "Ivan Petrov";
  s1.mailer = "binkd/1.1a-115/Linux";
  SessionRecord s2 = Make(point, At(2, 1, 11, 0), At(2, 1, 11, 2), 33600,
                          WithProtocol(kIncoming | kUnlisted | kSuccess | kEmsi, kProtocolZedZap), 20000, 0);
  s2.minCps = 180;
  s2.maxCps = 180;
  SessionRecord s3 = Make(far, At(2, 1, 23, 50), At(2, 1, 23, 58), kSpeedUnknown, 0, 0, 0);
  SessionRecord s4 = Make(FtnAddress{kZoneHuman, 0, 0, 0}, At(2, 2, 8, 0), At(2, 2, 8, 5), 14400, kIncoming, 0, 0);
  SessionRecord s5 = Make(hub, At(2, 2, 12, 0), At(2, 2, 12, 30), kSpeedTcpIp,
                          WithProtocol(kIncoming | kBadPassword | kExtFreq | kEmsi, kProtocolHydra), 5000000, 1200);
  s5.minCps = 2500;
  s5.maxCps = 3100;
  SessionRecord s6 = Make(FtnAddress{}, At(2, 2, 13, 0), At(2, 2, 13, 0, 30), kSpeedUnknown, 0, 0, 0);
  // Stored in the order in which they ended, as a scan stores them.
  for (const SessionRecord& s : {s1, s2, s3, s4, s5, s6}) section.Add(s);

  section.ctx.logs.store.AddFileRecord(hub, File("0000ABCD.PKT", At(2, 1, 10, 12), 2, 2048, 2048, true));
  section.ctx.logs.store.AddFileRecord(hub, File("nodelist.z26", At(2, 1, 10, 14), 30, 180000, 180000, true));
  section.ctx.logs.store.AddFileRecord(point, File("point.tic", At(2, 1, 11, 1), 1, 300, 300, true));
  section.ctx.logs.store.AddFileRecord(hub, File("big.zip", At(2, 2, 12, 25), 1500, 4500000, 4500000, true));
  section.ctx.logs.store.AddFileRecord(hub, File("bad.zip", At(2, 2, 12, 27), 10, 100000, -20000, true));
  section.ctx.logs.store.AddFileRecord(hub, File("0000ABCE.PKT", At(2, 2, 12, 28), 1, 1000, 1000, false));
  section.ctx.logs.store.AddFileRecord(hub, File("files.req", At(2, 2, 12, 29), 1, 60, 60, true));
  section.EndScan();
}

TEST(TotalGoldenTest, ShippedTemplatesOverASmallStation) {
  // The file list has to be asked for here: the constructor hands the setting to the store's
  // Allocate, and a later change would not reach it.
  ReportSection section(true);
  section.UseShippedTemplates();
  SectionSettings& s = section.ctx.config.settings;
  s.statistics.summary = true;
  s.statistics.sysop = true;
  s.filelist = "*.*";
  s.filelistOptions.sizepkt = true;
  FillStation(section);
  // Runs before the other two reports because it also prepares the section's metrics.
  test::WriteTotal(section.ctx);
  RunReport(section.ctx, SummaryReport);
  RunReport(section.ctx, FilelistReport);
  for (char letter : {'t', 'a', 'f'}) test::ExpectGolden(section.Report(letter), std::string("station.st") + letter);
}

// Sessions and files with arbitrary field values: the reports are written
// whole and every line of the shipped layouts stays within the width its
// template declares: 79 columns, with terabytes each way and addresses of
// the whole 16-bit range.
TEST(TotalGoldenTest, ArbitraryRecordsKeepTheShippedLayout) {
  ReportSection section(true);
  section.UseShippedTemplates();
  SectionSettings& s = section.ctx.config.settings;
  s.statistics.summary = true;
  s.filelist = "*.*";
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  auto any32 = [&random] { return static_cast<int32_t>(random()); };
  auto any16 = [&random] { return static_cast<int16_t>(random()); };
  auto anyPart = [&random] { return static_cast<int32_t>(random() % 65536); };
  // A 32-bit number moved up by 20 bits stays below 2^52, and the xor fills the low bits. Taking
  // off 2^40 makes a small share of the results negative.
  auto any64 = [&random] { return static_cast<int64_t>((uint64_t{random()} << 20) ^ random()) - (int64_t{1} << 40); };
  const int32_t base = At(3, 1, 0, 0);
  for (int i = 0; i < 300; ++i) {
    SessionRecord r;
    // Even records get zones -3 to 3 and signed 16-bit parts, so negative ones too; odd records
    // get parts from 0 to 65535.
    r.remote = i % 2 == 0 ? FtnAddress{static_cast<int32_t>(random() % 7) - 3, any16(), any16(), any16()}
                          : FtnAddress{anyPart(), anyPart(), anyPart(), anyPart()};
    r.startTime = base + static_cast<int32_t>(random() % (20 * 86400));
    // From 1000 seconds before the start to 198999 after it, so some sessions end before they
    // begin and others run over two days.
    r.endTime = r.startTime + static_cast<int32_t>(random() % 200000) - 1000;
    r.received = any64();
    r.sent = any64();
    r.online = any32();
    r.speed = any32();
    r.flags = static_cast<uint16_t>(random());
    r.minCps = any16();
    r.maxCps = any16();
    section.Add(r);
    FileRecord f;
    // One character from 'A' to '|' repeated 0 to 12 times: the name may be empty but holds no
    // line break that would split a report line.
    f.name = std::string(static_cast<std::size_t>(random() % 13), static_cast<char>('A' + random() % 60));
    f.startTime = r.startTime;
    f.endTime = r.startTime + static_cast<int32_t>(random() % 5000) - 100;
    f.size = any64();
    f.bytes = any64();
    f.inbound = static_cast<uint8_t>(random() % 2);
    section.ctx.logs.store.AddFileRecord(r.remote, f);
  }
  section.EndScan();
  test::WriteTotal(section.ctx);
  RunReport(section.ctx, SummaryReport);
  RunReport(section.ctx, FilelistReport);
  for (auto [letter, width] : {std::pair{'t', 79u}, std::pair{'a', 79u}, std::pair{'f', 79u}}) {
    std::istringstream report(section.Report(letter));
    int lines = 0;
    for (std::string line; std::getline(report, line); ++lines) {
      EXPECT_LE(line.size(), width) << letter << ": " << line;
    }
    // An empty report would pass the width check without a single comparison, so a least number of
    // lines is asked for too.
    EXPECT_GT(lines, 10) << letter;
  }
}

}  // namespace
}  // namespace qorva
