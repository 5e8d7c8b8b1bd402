// The T-Mail recognizer: sessions and files of a fixture log against a
// table worked out by hand from the log's lines, and the rules around it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/fatal.h"
#include "core/text.h"
#include "logs/records.h"
#include "logs/tmail_patterns.h"
#include "logs/tmail_parser.h"
#include "core/wild_match.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

std::vector<std::string> FixtureLines(const char* name) {
  std::string bytes = ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/tmail/" + name);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

struct Expected {
  FtnAddress remote;
  const char* start;
  const char* end;
  int32_t online;
  int32_t speed;
  uint16_t flags;
  int32_t minCps, maxCps;
  int32_t received, sent;
  const char* sysop;
  const char* mailer;
};

uint16_t Proto(int code) { return WithProtocol(0, code); }

template <std::size_t N>
void ExpectSessions(LogsFixture& fx, const std::vector<SessionRecord>& sessions,
                    const Expected (&expected)[N]) {
  ASSERT_EQ(sessions.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    const SessionRecord& r = sessions[i];
    const Expected& e = expected[i];
    SCOPED_TRACE("session " + std::to_string(i));
    EXPECT_EQ(r.remote, e.remote);
    EXPECT_EQ(r.startTime, fx.Time(e.start));
    EXPECT_EQ(r.endTime, fx.Time(e.end));
    EXPECT_EQ(r.online, e.online);
    EXPECT_EQ(r.speed, e.speed);
    EXPECT_EQ(r.flags, e.flags);
    EXPECT_EQ(r.minCps, e.minCps);
    EXPECT_EQ(r.maxCps, e.maxCps);
    EXPECT_EQ(r.received, e.received);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.sysop, e.sysop);
    EXPECT_EQ(r.mailer, e.mailer);
  }
}

struct ExpectedFile {
  FtnAddress node;
  const char* name;
  const char* start;
  const char* end;
  int32_t size, bytes;
  uint8_t inbound;
};

// The file records of the given nodes, node by node, in logged order.
template <std::size_t N>
void ExpectFiles(LogsFixture& fx, const std::vector<FtnAddress>& nodes,
                 const ExpectedFile (&expected)[N]) {
  std::vector<FileRecord> found;
  std::vector<FtnAddress> owners;
  for (const FtnAddress& node : nodes) {
    fx.ctx().logs.store.ForEachFileRecord(node, [&](const FileRecord& f) {
      found.push_back(f);
      owners.push_back(node);
    });
  }
  EXPECT_EQ(fx.ctx().logs.store.fileNodeIndex.size(), nodes.size());
  ASSERT_EQ(found.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(owners[i], expected[i].node);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].startTime, fx.Time(expected[i].start));
    EXPECT_EQ(found[i].endTime, fx.Time(expected[i].end));
    EXPECT_EQ(found[i].size, expected[i].size);
    EXPECT_EQ(found[i].bytes, expected[i].bytes);
    EXPECT_EQ(found[i].inbound, expected[i].inbound);
  }
}

TEST(TmailRecognizer, FixtureLogGivesTheSessionsWorkedOutByHand) {
  LogsFixture fx;
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;
  const Expected expected[] = {
      // Outgoing modem call: speed from the connect line, figures from the summary.
      {{2, 5020, 52, 0}, "14/12 10:00:01", "14/12 10:01:00", 29, 33600,
       uint16_t(kProtected | kSuccess | kEmsi | Proto(kProtocolZedZap)), 1024, 1028, 2048, 12345,
       "Ivan Petrov", "T-Mail 2600/Moscow"},
      // Incoming after a ring, point address, resumed file.
      {{2, 5020, 100, 5}, "14/12 11:00:00", "14/12 11:00:31", 26, 28800,
       uint16_t(kIncoming | kEmsi | Proto(kProtocolHydra) | kUnlisted | kSuccess), 500, 500, 5000,
       10000, "", "Bink/+ 1.0"},
      // Handshake failure without address: the next dated line starts the next session.
      {{0, 0, 0, 0}, "14/12 12:00:00", "14/12 12:00:30", 0, 14400, kIncoming, -1, 0, 0, 0, "", ""},
      // TCP/IP, half-duplex Hydra, a cancelled file fails the session, a skipped one
      // leaves the rates alone.
      {{2, 5020, 7, 0}, "14/12 12:05:00", "14/12 12:05:20", 19, kSpeedTcpIp,
       uint16_t(kIncoming | kEmsi | Proto(kProtocolHydraHdx)), -1, 0, 5000, 0, "", ""},
      // Handshake failure with address: ends at the next recognized line.
      {{2, 5020, 8, 0}, "14/12 13:00:00", "14/12 13:00:11", 0, 9600, kIncoming, -1, 0, 0, 0, "", ""},
      // A busy outgoing call.
      {{2, 5020, 9, 0}, "14/12 13:10:00", "14/12 13:10:40", 0, 0, 0, -1, 0, 0, 0, "", ""},
      // An external program run.
      {{kZoneExternal, 0, 0, 0}, "14/12 14:00:00", "14/12 14:00:10", 0, 0, kSuccess, -1, 0, 0, 0, "", ""},
      // (A ring that came to nothing gives no session.) A line 10 s back is
      // ignored; the clock set back keeps the session's start in step.
      {{2, 5020, 11, 0}, "14/12 14:50:00", "14/12 14:50:10", 10, 2400, uint16_t(kIncoming | kSuccess),
       -1, 0, 0, 0, "", ""},
      // No start line: the start is the end.
      {{2, 5020, 12, 0}, "14/12 17:00:05", "14/12 17:00:05", 5, 0,
       uint16_t(kEmsi | Proto(kProtocolZModem) | kSuccess), -1, 0, 10, 20, "", ""},
      // The terminal: time on line widened to the session.
      {{kZoneSysop, 0, 0, 0}, "14/12 18:00:00", "14/12 18:10:00", 600, 0, kSuccess, -1, 0, 0, 0, "", ""},
  };
  ExpectSessions(fx, fx.Extract(FixtureLines("sessions.log")), expected);
}

TEST(TmailRecognizer, FileRecordsOfTheFixture) {
  LogsFixture fx(true);
  fx.Extract(FixtureLines("sessions.log"));
  const ExpectedFile expected[] = {
      {{2, 5020, 52, 0}, "file.zip", "14/12 10:00:38", "14/12 10:00:50", 12345, 12345, 0},
      {{2, 5020, 52, 0}, "0000abcd.pkt", "14/12 10:00:57", "14/12 10:00:59", 2048, 2048, 1},
      {{2, 5020, 100, 5}, "pkt.pkt", "14/12 11:00:10", "14/12 11:00:20", 5000, 5000, 1},
      {{2, 5020, 100, 5}, "a.zip", "14/12 11:00:10", "14/12 11:00:30", 20000, 10000, 0},
      {{2, 5020, 7, 0}, "skip.zip", "14/12 12:05:10", "14/12 12:05:11", 3000, -3000, 0},
  };
  ExpectFiles(fx, {{2, 5020, 52, 0}, {2, 5020, 100, 5}, {2, 5020, 7, 0}}, expected);
}

// Three days of a station's log: modem and TCP/IP calls both ways, EMSI
// and FTS-0001, failed handshakes, a file request answered by an external
// processor, a Janus request line, resumed, cancelled and skipped files, a
// session across midnight and a line logged out of order. Every figure below
// was worked out by hand from the lines.
TEST(TmailRecognizer, ThreeDaysOfAStationLog) {
  LogsFixture fx(true);
  SectionSettings& s = fx.ctx().config.settings;
  s.statistics.sysop = true;
  s.statistics.mailer = true;
  RunState& run = fx.ctx().run;
  run.downloadListOpen = true;
  run.downloadListPath = fx.dir.str() + "QORVA.Lst";
  run.downloadMark = fx.Time("14/12 00:00:00");
  s.ignorefiles = "*.MO? *.TU? *.WE?";
  const FtnAddress testBbs{2, 5020, 60, 0}, point{2, 5030, 1234, 5}, ipNode{2, 5020, 400, 0};
  const uint16_t in = kIncoming, ok = kSuccess, emsi = kEmsi;
  const Expected expected[] = {
      // Outgoing across midnight; the start stays at the call line.
      {testBbs, "13/12 23:58:00", "14/12 00:00:02", 120, 31200,
       uint16_t(kProtected | ok | emsi | Proto(kProtocolZedZap)), 1024, 3072, 61440, 40960,
       "Sergey Ivanov", "T-Mail 2612/Win32"},
      // After a ring; a resumed file counts from its offset, a cancelled one fails the session.
      {point, "14/12 03:15:00", "14/12 03:16:31", 79, 26400,
       uint16_t(in | emsi | Proto(kProtocolHydra) | kUnlisted), 2500, 2500, 200000, 12000,
       "Anna Smirnova", "BinkleyTerm 2.60"},
      // TCP/IP, a request answered by SRIF, a skipped file leaves the rates alone.
      {ipNode, "14/12 09:30:00", "14/12 09:30:20", 20, kSpeedTcpIp,
       uint16_t(in | emsi | Proto(kProtocolDirZap) | kProtected | kExtFreq | ok), 16666, 16666, 0,
       150000, "", "T-Mail 2608"},
      // A handshake failure without address ends at the next line.
      {{0, 0, 0, 0}, "14/12 12:00:00", "14/12 12:00:40", 10, 2400, in, -1, 0, 0, 0, "", ""},
      // The pushed-back modem line opens the next session; the poll is busy.
      {{2, 5020, 9999, 0}, "14/12 12:30:00", "14/12 12:30:25", 0, 0, 0, -1, 0, 0, 0, "", ""},
      // A handshake failure with address keeps its summary line.
      {{2, 5020, 77, 0}, "14/12 15:00:00", "14/12 15:00:57", 21, 14400, 0, -1, 0, 0, 0, "",
       "FrontDoor 2.12"},
      // The tosser run; the next call line ends it.
      {{kZoneExternal, 0, 0, 0}, "15/12 04:00:00", "15/12 04:02:30", 150, 0, ok, -1, 0, 0, 0, "", ""},
      // Janus with a request line, which is no file.
      {testBbs, "15/12 06:10:00", "15/12 06:11:42", 73, 33600,
       uint16_t(kProtected | ok | emsi | Proto(kProtocolJanus)), 983, 1024, 24576, 30720,
       "Sergey Ivanov", "T-Mail 2612/Win32"},
      // Outgoing TCP/IP: the connection line sets the start; a line 7 s back is ignored.
      {ipNode, "15/12 08:00:01", "15/12 08:00:13", 13, kSpeedTcpIp,
       uint16_t(emsi | Proto(kProtocolHydraHdx) | ok), 6000, 6000, 0, 12000, "", "T-Mail 2608"},
      // FTS-0001 with XModem, cut off by the end of the log.
      {{2, 5020, 500, 0}, "15/12 09:00:00", "15/12 09:00:15", 9, 28800,
       uint16_t(in | Proto(kProtocolXModem) | ok), -1, 0, 0, 0, "", ""},
  };
  ExpectSessions(fx, fx.Extract(FixtureLines("days.log")), expected);

  const ExpectedFile files[] = {
      {testBbs, "0A1B2C3D.MO0", "13/12 23:58:40", "13/12 23:59:20", 40960, 40960, 0},
      {testBbs, "NODELIST.A47", "13/12 23:59:30", "13/12 23:59:50", 61440, 61440, 1},
      {testBbs, "FILES.ZIP", "15/12 06:10:45", "15/12 06:11:10", 24576, 24576, 1},
      {testBbs, "0A1B2C3D.TU1", "15/12 06:11:10", "15/12 06:11:40", 30720, 30720, 0},
      {ipNode, "ALLFILES.ZIP", "14/12 09:30:06", "14/12 09:30:15", 150000, 150000, 0},
      {ipNode, "README.TXT", "14/12 09:30:15", "14/12 09:30:16", 1200, -1200, 0},
      {ipNode, "0A1B2C3D.WE0", "15/12 08:00:10", "15/12 08:00:12", 12000, 12000, 0},
      // 1:20 from 03:16:00 would start before the session's ring at 03:15:00.
      {point, "FILEBOX.ZIP", "14/12 03:15:00", "14/12 03:16:00", 300000, 200000, 1},
  };
  ExpectFiles(fx, {testBbs, ipNode, point}, files);

  // Sent after the mark and not masked (the masks ignore the case of names).
  EXPECT_EQ(ReadFile(run.downloadListPath), "allfiles.zip\n");
  EXPECT_EQ(run.downloadMark, fx.Time("14/12 09:30:15"));

  // The scan keeps every session: the default period's clock window is the
  // whole day, so the session across midnight counts as well.
  LogsFixture scan;
  scan.WriteLog(ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/tmail/days.log"));
  ScanLog(scan.ctx());
  EXPECT_EQ(scan.ctx().logs.scan.processedCount, 10);
  ASSERT_EQ(scan.ctx().logs.store.sessionCount, 10);
  EXPECT_EQ(scan.Stored()[0].remote, testBbs);
  EXPECT_EQ(scan.Stored()[1].remote, point);
}

// One incoming session with a line between its start and its summary.
std::vector<SessionRecord> WithMiddleLine(LogsFixture& fx, const std::string& middle) {
  return fx.Extract({"14/12 16:00:00 \xFE Incoming call: CONNECT 2400", middle,
                     "14/12 16:01:00 Some other line"});
}

TEST(TmailRecognizer, LinesOutsideTheSyntaxOrRunningBackShortlyAreIgnored) {
  struct Case {
    std::string middle;
    bool counts;  // the line ended the session (pattern 21) or set Protected
  } cases[] = {
      {"14/12 16:00:30 \xFE", false},                         // exactly 16 characters
      {"14/12 16:00:30 \xFE ", true},                         // 17: a summary line
      {"44/12 16:00:30 Password protected session", false},   // not a day
      {"14/12 15:59:50 Password protected session", false},   // 10 s back
      {"28/05 16:00:00 Password protected session", true},    // 200 days back
      {"14/12 16:00:30 Password protected session", true},
  };
  for (const auto& c : cases) {
    LogsFixture fx;
    auto sessions = WithMiddleLine(fx, c.middle);
    ASSERT_EQ(sessions.size(), 1u) << c.middle;
    bool ended = sessions[0].endTime != fx.Time("14/12 16:01:00");
    bool protectedSet = (sessions[0].flags & kProtected) != 0;
    EXPECT_EQ(ended || protectedSet, c.counts) << c.middle;
  }
}

TEST(TmailRecognizer, ConnectionSpeedsAndCallResults) {
  struct Case {
    const char* line;
    int32_t speed;
  } cases[] = {
      {"14/12 16:00:00 \xFE Incoming call: CONNECT 115200 26400/ARQ", 26400},
      {"14/12 16:00:00 \xFE Incoming call: CONNECT 31200/V34", 31200},
      {"14/12 16:00:00 \xFE Incoming call: CONNECT binkp", kSpeedBinkp},
      {"14/12 16:00:00 \xFE Incoming call: CARRIER 19200", 19200},
      {"14/12 16:00:00 \xFE Incoming call: CONNECT FAST", 300},
      {"14/12 16:00:00 \xFE Incoming call: CONNECT 99999999999", kSpeedUnreadable},
  };
  for (const auto& c : cases) {
    LogsFixture fx;
    auto sessions = fx.Extract({c.line, "14/12 16:00:10 \xFE 2:1/2, bytes 1/2, time 0:00:10"});
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].speed, c.speed) << c.line;
  }
  // A call whose result follows the last colon: a number in front of it
  // connects, anything else fails with the seconds behind it.
  LogsFixture fx;
  auto sessions = fx.Extract({"14/12 16:00:00 Calling 2:5020/1, result no answer: 45",
                              "14/12 16:10:00 Calling 2:5020/2, line 2400: 30",
                              "14/12 16:10:30 \xFE 2:5020/2, bytes 1/2, time 0:00:30"});
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].remote, (FtnAddress{2, 5020, 1, 0}));
  EXPECT_EQ(sessions[0].endTime - sessions[0].startTime, 45);
  EXPECT_EQ(sessions[0].flags & kSuccess, 0);
  EXPECT_EQ(sessions[1].remote, (FtnAddress{2, 5020, 2, 0}));
  EXPECT_NE(sessions[1].flags & kSuccess, 0);
}

// Rates of 65 536 B/s and more are kept whole, and the lowest and highest
// rate of a session do not depend on the order of its files.
TEST(TmailRecognizer, RatesAreKeptWholeInAnyOrder) {
  struct Case {
    std::vector<int> rates;
    int32_t minCps, maxCps;
  } cases[] = {
      {{60000, 50000}, 50000, 60000},
      {{40000, 35000}, 35000, 40000},
      {{70000}, 70000, 70000},
      {{1000000, 300, 65535}, 300, 1000000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"14/12 16:00:00 \xFE Incoming call: CONNECT binkp", "14/12 16:00:01 2:5020/1"};
    for (int rate : c.rates) {
      lines.push_back("14/12 16:00:02 jr-16 f.zip " + std::to_string(rate * 5) + " OK: 0:05, " + std::to_string(rate) +
                      " cps");
    }
    lines.push_back("14/12 16:00:10 \xFE 2:5020/1, bytes 1/2, time 0:00:10");
    LogsFixture fx;
    auto sessions = fx.Extract(lines);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].minCps, c.minCps) << c.rates[0];
    EXPECT_EQ(sessions[0].maxCps, c.maxCps) << c.rates[0];
  }
}

TEST(TmailRecognizer, RequestsAndHumanCallers) {
  LogsFixture fx;
  auto sessions = fx.Extract({
      "14/12 16:00:00 \xFE Incoming call: CONNECT 2400",
      "14/12 16:00:01 2:5020/5",
      "14/12 16:00:02 ! Running srif.exe c:\\in\\00010005.req",
      "14/12 16:00:04 Returned to T-Mail with errorlevel 0",
      "14/12 16:00:09 \xFE 2:5020/5, bytes 0/0, time 0:00:09",
      "14/12 17:00:00 \xFE Incoming call: CONNECT 2400",
      "14/12 17:00:05 Human caller.",
      "14/12 17:00:06 ! Running bbs.exe",
      "14/12 17:00:30 Returned to T-Mail with errorlevel 0",
      "14/12 17:05:00 Returned to T-Mail with errorlevel 0",
      "14/12 17:06:00 Calling 2:5020/6, phone",
  });
  ASSERT_GE(sessions.size(), 2u);
  EXPECT_NE(sessions[0].flags & kExtFreq, 0);
  EXPECT_EQ(sessions[1].remote.zone, kZoneHuman);
  EXPECT_EQ(sessions[1].startTime, fx.Time("14/12 17:00:00"));
  EXPECT_EQ(sessions[1].endTime, fx.Time("14/12 17:00:30"));
}

TEST(TmailRecognizer, GarbageNeverBreaksTheExtractor) {
  LogsFixture fx;
  std::vector<std::string> lines = {
      "14/12 16:00:00 zs-",
      "14/12 16:00:00 zs-16 name",
      "14/12 16:00:00 zr-16 name 12 (",
      "14/12 16:00:00 zr-16 name 12 (5",
      "14/12 16:00:00 hs-16 name 99999999999 ok: x:y, z cps",
      "14/12 16:00:00 \xFE 1",
      "14/12 16:00:00 \xFE 2:1/1, bytes",
      "14/12 16:00:00 \xFE 2:1/1.2.3.4:5, bytes -5/-7, time 99:99:99",
      "14/12 16:00:00 Calling",
      "14/12 16:00:00 Calling 1:2/3:",
      "14/12 16:00:00 Handshake:",
      "14/12 16:00:00 Sysop:",
      "99/99 99:99:99 Ring detected: RING",
      "14/12 16:00:00 \xFE Incoming call: CONNECT",
      "14/12 16:00:00 1:2/3:4:5@",
      std::string("14/12 16:00:00 \0\0\0\0\xFF", 21),
  };
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.filelist = true;
  fx.ctx().logs.store.Allocate(WorkFilePlace(fx.ctx().run, fx.ctx().config.settings), fx.ctx().config.settings.statistics.filelist);
  auto sessions = fx.Extract(lines);
  EXPECT_FALSE(sessions.empty());
}

TEST(TmailRecognizer, DownloadsAreNotedUnlessIgnoredOrCountedBefore) {
  struct Case {
    const char* mark;
    const char* ignore;
    std::string list;
    const char* newMark;
  } cases[] = {
      {"14/12 10:00:00", "*.pkt", "file.zip\nc:\\out\\a.zip\n", "14/12 11:00:30"},
      {"14/12 10:00:00", "*.pkt a.*", "file.zip\n", "14/12 10:00:50"},
      {"14/12 10:30:00", "", "c:\\out\\a.zip\n", "14/12 11:00:30"},
  };
  for (const auto& c : cases) {
    LogsFixture fx;
    RunState& run = fx.ctx().run;
    run.downloadListOpen = true;
    run.downloadListPath = fx.dir.str() + "QORVA.Lst";
    run.downloadMark = fx.Time(c.mark);
    fx.ctx().config.settings.ignorefiles = c.ignore;
    fx.Extract(FixtureLines("sessions.log"));
    EXPECT_EQ(ReadFile(run.downloadListPath), c.list) << c.ignore;
    EXPECT_EQ(run.downloadMark, fx.Time(c.newMark));
  }
  // A list that cannot be written ends the run; the mark stays where it was.
  LogsFixture fx;
  RunState& run = fx.ctx().run;
  run.downloadListOpen = true;
  run.downloadListPath = fx.dir.str() + "missing/QORVA.Lst";
  run.downloadMark = fx.Time("14/12 10:00:00");
  EXPECT_THROW(fx.Extract(FixtureLines("sessions.log")), FatalExit);
  EXPECT_EQ(run.downloadMark, fx.Time("14/12 10:00:00"));
}

TEST(TwitInfo, RulesEditSysopAndMailerTexts) {
  struct Case {
    const char* rules;
    const char* text;
    const char* result;
  } cases[] = {
      {",-1", "T-Mail 2600, Moscow", "T-Mail 2600"},
      {",-1", "No comma", "No comma"},
      {"mailer=Mlr", "Big Mailer", "Big Mlr"},
      {"MAILER=Mlr", "Big mailer x", "Big Mlr x"},
      {"/*", "binkd/1.1a/Linux", "binkd/"},
      {"(+0^3", "Name (abcdef)", "Name (def)"},
      {"big ,-1", "Big Mailer, x", " Mailer"},
      {"a=b x", "xaxa", "xbxa"},          // a one-character rule at the very end is not applied
      {"+100", "a+100b", "ab"},          // an offset of 100 or more is part of the pattern
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyTwitInfo(c.rules, c.text), c.result) << c.rules << " on " << c.text;
  }
}

TEST(WildMatch, FileNamePatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.pkt", "0000abcd.pkt", true},   {"*.pkt", "file.zip", false},
      {"*", "readme", true},             {"*", "file.zip", false},
      {"*.*", "file.zip", true},         {"file.*", "file.zip", true},
      {"f?le.zip", "file.zip", true},    {"file.zip", "FILE.ZIP", false},
      {"abc", "", true},                 {"a.*", "b.zip", false},
      {"*.z*", "x.zip", true},           {"*.zip", "x.z", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

std::string LanguageFile(const std::vector<std::pair<int, std::string>>& strings) {
  std::vector<std::string> table(700);
  for (const auto& [number, text] : strings) table[static_cast<std::size_t>(number - 1)] = text;
  std::string bytes;
  for (const auto& s : table) bytes += s + '\0';
  return bytes + "\x1A\x1A";  // two closing bytes that are not strings
}

TEST(TmailPatterns, TakenFromTMailsLanguageFile) {
  LogsFixture fx;
  RunContext& ctx = fx.ctx();
  ctx.catalogue.entries[129] = "Patterns";
  ctx.catalogue.entries[130] = "(built in)";
  ctx.catalogue.entries[131] = "English";
  ctx.catalogue.entries[135] = "German";
  std::string path = fx.dir.str() + "TMAIL.LNG";
  WriteFile(path, LanguageFile({{2, "\xFE Eingehender Anruf: %s"},
                                {4, "Sitzung %s"},
                                {16, "Anruf %s"},
                                {422, "%s: Abgebrochen bei %lu"},
                                {423, "at %ld: cancelled "},
                                {228, "Start %d"}}));
  ctx.config.settings.language = path;
  LoadTmailPatterns(ctx.logs.patterns, ctx.config.settings.language, ctx.diagnostics, ctx.platform);
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 19), "\xFE eingehender anruf: ");
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 17), "anruf ");
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 7), ": abgebrochen bei ");
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 8), ": cancelled ");
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 43), "start ");
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 20), "");   // string 17 is empty in this file
  EXPECT_EQ(TmailPattern(ctx.logs.patterns, 1), "js-");  // no T-Mail string
  EXPECT_EQ(fx.tc.Output(), std::string("[ ] Patterns German\r[") + kCheckMark + "\n");

  // The new texts are the ones recognized.
  auto sessions = fx.Extract({"14/12 16:00:00 \xFE Eingehender Anruf: CONNECT 9600",
                              "14/12 16:00:20 \xFE 2:5020/1, bytes 1/2, time 0:00:20"});
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].speed, 9600);
  EXPECT_NE(sessions[0].flags & kIncoming, 0);

  TestContext other;
  other.ctx.catalogue.entries[130] = "(built in)";
  other.ctx.config.settings.language = fx.dir.str() + "missing.lng";
  LoadTmailPatterns(other.ctx.logs.patterns, other.ctx.config.settings.language, other.ctx.diagnostics, other.ctx.platform);
  EXPECT_EQ(TmailPattern(other.ctx.logs.patterns, 19), "\xFE incoming call:");
  EXPECT_NE(other.Output().find("(built in)"), std::string::npos);

  // A named pipe in place of the file is refused, not waited on.
  TestContext piped;
  const std::string pipe = fx.dir.str() + "pipe.lng";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  piped.ctx.config.settings.language = pipe;
  EXPECT_THROW(LoadTmailPatterns(piped.ctx.logs.patterns, piped.ctx.config.settings.language, piped.ctx.diagnostics, piped.ctx.platform), FatalExit);
}

}  // namespace
}  // namespace qorva::test

namespace qorva::test {
namespace {

// A BinkD line after a line of the third mailer is the BinkD parser's
// alone: the third mailer's rules would read "pwd protected session" behind
// a "+" mark as a received file.
TEST(TmailRecognizer, BinkdLinesAreNotRewrittenAsThirdMailerLines) {
  LogsFixture fx(true);
  fx.Extract({"> 14 Dec 10:00:00 GPM Session with nobody",
              "+ 14 Dec 10:00:05 [123] pwd protected session",
              "+ 14 Dec 10:00:06 [123] done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))"});
  EXPECT_TRUE(fx.ctx().logs.store.fileNodeIndex.empty());
}

}  // namespace
}  // namespace qorva::test

namespace qorva::test {
namespace {

// A caller whose handshake fails in the second it connected is a failed
// session, without an address; lines within one second that hold no
// connection are none.
TEST(TmailRecognizer, AConnectionWithinOneSecondIsASession) {
  struct Case {
    std::vector<std::string> lines;
    std::size_t sessions;
  } cases[] = {
      {{"18/03 21:41:36 \xFE Incoming call: CONNECT 115200/TCP/IP", "18/03 21:41:36 Handshake failure."}, 1},
      {{"18/03 21:41:36 Handshake failure."}, 0},
  };
  for (const Case& c : cases) {
    LogsFixture fx;
    const std::vector<SessionRecord> sessions = fx.Extract(c.lines);
    ASSERT_EQ(sessions.size(), c.sessions) << c.lines[0];
    if (c.sessions == 0) continue;
    EXPECT_EQ(sessions[0].flags & (kIncoming | kSuccess), kIncoming);
    EXPECT_EQ(sessions[0].failureReason, FailureReason::kHandshakeFailed);
    EXPECT_EQ(sessions[0].startTime, sessions[0].endTime);
  }
}

}  // namespace
}  // namespace qorva::test
