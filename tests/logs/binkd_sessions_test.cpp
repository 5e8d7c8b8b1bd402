// Sessions of a log in the style of binkd 0.9 (connections handed over by
// "session with", "unable to connect", ": unknown host", "Bad password")
// through the whole scan: one record per session in the order of the end
// lines, the session that never ended counted as failed at the log's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs_fixture.h"

namespace qorva::test {
namespace {

struct Expected {
  FtnAddress remote;
  uint16_t flags;  // of kIncoming, kProtected, kBadPassword, kSuccess
  int32_t speed;
  int32_t sent;
  int32_t received;
  const char* start;
  const char* end;
  const char* sysop;
  const char* mailer;
};

TEST(BinkdSessions, OldBinkdLogGivesEachSessionOnce) {
  LogsFixture fx;
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;
  fx.WriteLog(ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/binkd/binkd09.log"));
  const ScanOutcome outcome = ScanLog(fx.ctx());

  const uint16_t kMask = kIncoming | kProtected | kBadPassword | kSuccess;
  const Expected expected[] = {
      {{2, 5020, 400, 0}, 0, kSpeedUnknown, 0, 0, "10/03 14:02:21", "10/03 14:02:22", "", ""},
      {{2, 5020, 300, 0}, kIncoming | kProtected | kSuccess, kSpeedBinkp, 3000, 12000,
       "10/03 14:02:11", "10/03 14:02:25", "Ivan Petrov", "binkd/0.9.4/Win32 binkp/1.0"},
      {{2, 5020, 500, 0}, 0, kSpeedUnknown, 0, 0, "10/03 14:10:00", "10/03 14:10:05", "", ""},
      {{2, 5020, 600, 0}, kBadPassword, kSpeedBinkp, 0, 0, "10/03 14:20:01", "10/03 14:20:02", "",
       "binkd/0.9.2/OS2 binkp/1.0"},
      // The call that was still open when the log ended: a failed session.
      {{2, 5020, 700, 0}, 0, kSpeedBinkp, 0, 0, "10/03 14:30:01", "10/03 14:30:01", "", ""},
  };
  std::vector<SessionRecord> stored = fx.Stored();
  ASSERT_EQ(stored.size(), std::size(expected));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const SessionRecord& r = stored[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.remote.zone, e.remote.zone);
    EXPECT_EQ(r.remote.node, e.remote.node);
    EXPECT_EQ(r.flags & kMask, e.flags);
    EXPECT_EQ(r.speed, e.speed);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.received, e.received);
    EXPECT_EQ(r.startTime, fx.Time(e.start));
    EXPECT_EQ(r.endTime, fx.Time(e.end));
    EXPECT_EQ(r.sysop, e.sysop);
    EXPECT_EQ(r.mailer, e.mailer);
  }
  EXPECT_EQ(outcome.leftovers, 0);
}

// Loglevel 2 of a caller killed in the middle of a file, while another
// session of the same log ends normally: at the end of the log the open
// session counts as failed, with the bytes and files it had logged, and the
// file under way is a failed file of its node.
TEST(BinkdSessions, ASessionStillOpenAtTheEndOfItsLogCountsAsFailed) {
  LogsFixture fx(true);
  fx.WriteLog(
      "+ 16 Dec 10:00:00 [300] call to 2:5020/100@fidonet\n"
      "+ 16 Dec 10:00:01 [300] outgoing session with 127.0.0.1:24554\n"
      "+ 16 Dec 10:00:02 [300] sent: out/a.pkt (2000, 2000.00 CPS, 2:5020/100@fidonet)\n"
      "+ 16 Dec 10:00:03 [300] sending spool/bigfile.zip as bigfile.zip (600000)\n"
      "+ 16 Dec 10:00:04 [400] call to 2:5020/200@fidonet\n"
      "+ 16 Dec 10:00:05 [400] outgoing session with 127.0.0.1:24555\n"
      "+ 16 Dec 10:00:06 [400] done (to 2:5020/200@fidonet, OK, S/R: 0/0 (0/0 bytes))\n");
  const ScanOutcome outcome = ScanLog(fx.ctx());
  std::vector<SessionRecord> stored = fx.Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].remote, (FtnAddress{2, 5020, 200, 0}));
  EXPECT_NE(stored[0].flags & kSuccess, 0);
  const SessionRecord& killed = stored[1];
  EXPECT_EQ(killed.remote, (FtnAddress{2, 5020, 100, 0}));
  EXPECT_EQ(killed.flags & (kSuccess | kIncoming), 0);
  EXPECT_EQ(killed.speed, kSpeedBinkp);
  EXPECT_EQ(killed.sent, 2000);
  EXPECT_EQ(killed.received, 0);
  EXPECT_EQ(killed.startTime, fx.Time("16/12 10:00:01"));
  EXPECT_EQ(killed.endTime, fx.Time("16/12 10:00:03"));
  EXPECT_EQ(killed.maxCps, 2000);
  EXPECT_EQ(outcome.sessions, 2);
  EXPECT_EQ(outcome.leftovers, 0);

  std::vector<FileRecord> files;
  fx.ctx().logs.store.ForEachFileRecord(FtnAddress{2, 5020, 100, 0}, [&](const FileRecord& f) { files.push_back(f); });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a.pkt");
  EXPECT_EQ(files[0].bytes, 2000);
  EXPECT_EQ(files[1].name, "bigfile.zip");
  EXPECT_EQ(files[1].size, 600000);
  EXPECT_EQ(files[1].bytes, -600000);
  EXPECT_EQ(files[1].inbound, 0);
}

// binkd logs a file the caller broke off behind the "done" line of the
// session. At loglevel 2 that line alone names the file: it becomes a failed
// file of unknown size; where a "receiving" line gave the size, the session
// waits for that line and the file shows what arrived, counted once.
TEST(BinkdSessions, AFileInterruptedBehindTheDoneLineIsCountedOnce) {
  struct Case {
    const char* receiving;
    int32_t size;
  } cases[] = {{"", -1}, {"- 16 Dec 10:00:02 [300] receiving big.zip (600000 byte(s), off 0)\n", 32768}};
  for (const Case& c : cases) {
    LogsFixture fx(true);
    fx.WriteLog(std::string("+ 16 Dec 10:00:00 [300] incoming session with 127.0.0.1\n"
                            "+ 16 Dec 10:00:01 [300] addr: 2:5020/207@fidonet\n") +
                c.receiving +
                "+ 16 Dec 10:00:03 [300] done (from 2:5020/207@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
                "? 16 Dec 10:00:03 [300] receiving of big.zip interrupted at 32768\n");
    ScanLog(fx.ctx());
    ASSERT_EQ(fx.Stored().size(), 1u) << c.size;
    std::vector<FileRecord> files;
    fx.ctx().logs.store.ForEachFileRecord(FtnAddress{2, 5020, 207, 0}, [&](const FileRecord& f) { files.push_back(f); });
    ASSERT_EQ(files.size(), 1u) << c.size;
    EXPECT_EQ(files[0].name, "big.zip");
    EXPECT_EQ(files[0].size, c.size);
    EXPECT_LT(files[0].bytes, 0);
    EXPECT_EQ(files[0].inbound, 1);
  }
}

// Under load the server manager may write its "incoming from" line with a
// later time than the first line of the session it hands the connection
// to. The session is still an incoming one that starts with its own first
// line, whichever of two callers from one address logged first.
TEST(BinkdSessions, AConnectionLoggedLateStillStartsItsIncomingSession) {
  LogsFixture fx;
  fx.WriteLog(
      "+ 16 Dec 10:00:02 [10] incoming from 127.0.0.1 (40001)\n"
      "+ 16 Dec 10:00:01 [21] incoming session with localhost [127.0.0.1]\n"
      "+ 16 Dec 10:00:02 [10] incoming from 127.0.0.1 (40002)\n"
      "+ 16 Dec 10:00:02 [22] incoming session with localhost [127.0.0.1]\n"
      "+ 16 Dec 10:00:03 [21] done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
      "+ 16 Dec 10:00:04 [22] done (from 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))\n");
  ScanLog(fx.ctx());
  const std::vector<SessionRecord> stored = fx.Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].remote, (FtnAddress{2, 5020, 1, 0}));
  EXPECT_EQ(stored[0].startTime, fx.Time("16/12 10:00:01"));
  EXPECT_EQ(stored[1].remote, (FtnAddress{2, 5020, 2, 0}));
  EXPECT_EQ(stored[1].startTime, fx.Time("16/12 10:00:02"));
  for (const SessionRecord& r : stored) {
    EXPECT_NE(r.flags & kIncoming, 0);
    EXPECT_EQ(r.speed, kSpeedBinkp);
  }
}

// binkd 1.1 lines as a busy hub logs them, through the whole scan: files of
// 2 GB and more, addresses beyond 32767, a remote with AKAs in other zones,
// the request processor, a file interrupted part way, names in their case.
TEST(BinkdSessions, FiguresOfRealSessionsComeThroughWhole) {
  LogsFixture fx(true);
  fx.ctx().config.settings.statistics.mailer = true;
  fx.WriteLog(
      "+ 16 Dec 10:00:00 [300] incoming session with 127.0.0.1\n"
      "- 16 Dec 10:00:00 [300] VER binkd/1.1a-115/Linux binkp/1.1\n"
      "+ 16 Dec 10:00:00 [300] addr: 2:5020/2.40000@fidonet\n"
      "+ 16 Dec 10:00:01 [300] rcvd: BIG1.ISO (2500000123, 34246577.03 CPS, 2:5020/2.40000@fidonet)\n"
      "+ 16 Dec 10:01:14 [300] sent: /out/N314INFO.TXT (4400000017, 60273972.00 CPS, 2:5020/2.40000@fidonet)\n"
      "+ 16 Dec 10:01:14 [300] done (from 2:5020/2.40000@fidonet, OK, S/R: 1/1 (4400000017/2500000123 bytes))\n"
      "+ 16 Dec 10:02:00 [301] call to 2:46000/1@fidonet\n"
      "- 16 Dec 10:02:00 [301] VER binkd/1.1a-115/Linux binkp/1.1\n"
      "+ 16 Dec 10:02:00 [301] addr: 40000:1/1@othernet\n"
      "+ 16 Dec 10:02:00 [301] addr: 2:46000/1@fidonet\n"
      "- 16 Dec 10:02:01 [301] receiving FILES.LST (1000000 byte(s), off 0)\n"
      "? 16 Dec 10:02:03 [301] receiving of FILES.LST interrupted at 327680\n"
      "+ 16 Dec 10:02:03 [301] rcvd: 00010002.REQ (42, 42.00 CPS, 2:46000/1@fidonet)\n"
      "+ 16 Dec 10:02:03 [301] got 00010002.REQ, delayed starting freq.sh\n"
      "+ 16 Dec 10:02:04 [301] done (to 2:46000/1@fidonet, failed, S/R: 0/1 (0/327722 bytes))\n");
  ScanLog(fx.ctx());
  const std::vector<SessionRecord> stored = fx.Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].remote, (FtnAddress{2, 5020, 2, 40000}));
  EXPECT_EQ(stored[0].received, 2500000123LL);
  EXPECT_EQ(stored[0].sent, 4400000017LL);
  EXPECT_EQ(stored[0].maxCps, 60273972);
  EXPECT_EQ(stored[0].mailer, "binkd/1.1a-115/Linux binkp/1.1");
  EXPECT_EQ(stored[1].remote, (FtnAddress{2, 46000, 1, 0}));  // the node called, not its first AKA
  EXPECT_EQ(stored[1].received, 327722);
  EXPECT_NE(stored[1].flags & kExtFreq, 0);
  EXPECT_EQ(stored[0].flags & kExtFreq, 0);

  std::vector<FileRecord> files;
  fx.ctx().logs.store.ForEachFileRecord(FtnAddress{2, 5020, 2, 40000}, [&](const FileRecord& f) { files.push_back(f); });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "BIG1.ISO");
  EXPECT_EQ(files[0].size, 2500000123LL);
  EXPECT_EQ(files[0].bytes, 2500000123LL);
  EXPECT_EQ(files[1].name, "N314INFO.TXT");
  EXPECT_EQ(files[1].size, 4400000017LL);
  for (const FileRecord& f : files) EXPECT_GE(f.startTime, stored[0].startTime) << f.name;

  files.clear();
  fx.ctx().logs.store.ForEachFileRecord(FtnAddress{2, 46000, 1, 0}, [&](const FileRecord& f) { files.push_back(f); });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "FILES.LST");
  EXPECT_EQ(files[0].size, 327680);  // what arrived, not the whole file
  EXPECT_EQ(files[0].bytes, -327680);
  EXPECT_EQ(files[1].name, "00010002.REQ");
}

}  // namespace
}  // namespace qorva::test
