// Real binkd line sequences (0.9 and 1.x, excerpts of public reports and
// the interleavings of large generated logs) through the whole scan: each
// sequence gives the sessions, fields and files binkd's own lines say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/paged_store.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

using Texts = std::vector<std::string>;

// Gives zone:net/node and adds the point when it isn't zero. The domain is left out, so
// "3:771/19@fidonet" in a log is expected as "3:771/19". An address whose numbers are all zero
// comes out as "0:0/0", which is how the table writes a session that ended before its address was
// known.
std::string AddressOf(const FtnAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
         (a.point != 0 ? "." + std::to_string(a.point) : "");
}

// "in|out ADDR ok|failed SENT/RECEIVED online=N [ext] [mailer=M] [sysop=S] [REASON]"
std::string SessionText(const SessionRecord& r) {
  // Bytes sent stand before bytes received, as in binkd's own "S/R" figures: "(1434/215 bytes)"
  // becomes "1434/215". Each conditional needs its parentheses because + binds tighter than ?:.
  std::string text = std::string((r.flags & kIncoming) != 0 ? "in " : "out ") + AddressOf(r.remote) +
                     ((r.flags & kSuccess) != 0 ? " ok " : " failed ") + std::to_string(r.sent) + "/" +
                     std::to_string(r.received) + " online=" + std::to_string(r.online);
  // The parts from here on appear just when they are set, so a row also checks their absence: a
  // stray flag, name or reason lengthens the text and the comparison fails.
  if ((r.flags & kExtFreq) != 0) text += " ext";
  if (!r.mailer.empty()) text += " mailer=" + r.mailer;
  if (!r.sysop.empty()) text += " sysop=" + r.sysop;
  // A failed session that carries no reason would end after its last figure or name, so a lost
  // reason shows up as a mismatch too.
  if (r.failureReason != FailureReason::kNone) text += " " + std::string(FailureReasonName(r.failureReason));
  return text;
}

// "ADDR in|out NAME SIZE moved=N OUTCOME"
std::string FileText(const FtnAddress& a, const FileRecord& f) {
  // The size and the bytes moved can differ. For big.zip, taken up at offset 100000 and
  // interrupted at 132768, the size is 132768 and moved is 132768 - 100000 = 32768; the 600000
  // bytes offered do not appear.
  return AddressOf(a) + (f.inbound != 0 ? " in " : " out ") + f.name + " " + std::to_string(f.size) +
         " moved=" + std::to_string(f.moved) + " " + std::string(FileEndName(f.outcome));
}

// One log and everything the store must hold after scanning it. An empty list is a check as well:
// no such record may exist.
struct Case {
  const char* what;
  const char* log;
  Texts sessions;  // in the order they are stored
  Texts files;     // in address order, each node's in the order logged
};

// The literals of a row join into one log, so each line needs its own \n. The number in brackets
// is the process, which keeps interleaved sessions apart. In the server manager row, process 8464
// made its own call, so the connection noted by 883 belongs to 8425; counted from that note,
// 17:10:42 to 17:10:46 gives online=4, where 8425's own first line would give 3. A session that
// starts and ends within one second is expected as online=1. A file takes its place when its fate
// is settled: zadaily.081 was begun before big.zip but follows it, being still under way at the
// "done" line.
const Case kCases[] = {
    {"a caller of binkd 0.9 that hangs up within its first second",
     "- 02 Aug 01:05:34 [883] incoming from 10.1.2.3 (10.1.2.3)\n"
     "+ 02 Aug 01:05:34 [900] session with 10.1.2.3 (10.1.2.3)\n"
     "? 02 Aug 01:05:34 [900] recv: connection closed by foreign host\n"
     "+ 02 Aug 01:05:34 [900] done (?, failed, S/R: 0/0 (0/0 bytes))\n"
     "  02 Aug 01:05:34 [900] session closed, quitting...\n",
     {"in 0:0/0 failed 0/0 online=1 remote hung up"},
     {}},
    {"a binkd 1.x caller on Win32 that never reached its address",
     "+ 02 Aug 01:05:34 [1552] incoming session with 10.1.2.3\n"
     "? 02 Aug 01:05:34 [1552] recv: Connection reset by peer\n"
     "+ 02 Aug 01:05:34 [1552] session closed, quitting...\n",
     {"in 0:0/0 failed 0/0 online=1 remote hung up"},
     {}},
    {"at loglevel 2 a turned-away caller logs its end alone",
     "? 02 Aug 01:05:34 [1552] too many servers\n"
     "+ 02 Aug 01:05:34 [1552] done (?, failed, S/R: 0/0 (0/0 bytes))\n",
     {"out 0:0/0 failed 0/0 online=1 remote busy"},
     {}},
    {"binkd 0.9: a call starts while the server manager's connection waits for its process",
     "- 02 Aug 17:10:42 [883] incoming from f19.n771.z3.fidonet.net (197.69.41.167)\n"
     "+ 02 Aug 17:10:42 [8464] call to 3:771/19@fidonet\n"
     "  02 Aug 17:10:42 [8464] trying 197.69.41.167...\n"
     "  02 Aug 17:10:42 [8464] connected\n"
     "+ 02 Aug 17:10:42 [8464] session with f19.n771.z3.fidonet.net (197.69.41.167)\n"
     "- 02 Aug 17:10:42 [8464] VER binkd/0.9.4/Linux binkp/1.0\n"
     "+ 02 Aug 17:10:42 [8464] addr: 3:771/19@fidonet\n"
     "+ 02 Aug 17:10:43 [8425] session with f19.n771.z3.fidonet.net (197.69.41.167)\n"
     "+ 02 Aug 17:10:43 [8464] sent: /out/PNT50201.ZIP (4211, 4211.00 CPS, 3:771/19@fidonet)\n"
     "- 02 Aug 17:10:44 [8425] ZYZ Peter Jensen\n"
     "- 02 Aug 17:10:44 [8425] VER binkd/0.9.4/Linux binkp/1.0\n"
     "+ 02 Aug 17:10:44 [8425] addr: 3:771/19@fidonet\n"
     "+ 02 Aug 17:10:44 [8425] rcvd: 86358b9d.pkt (215, 215.00 CPS, 3:771/19@fidonet)\n"
     "+ 02 Aug 17:10:44 [8464] done (to 3:771/19@fidonet, OK, S/R: 1/0 (4211/0 bytes))\n"
     "  02 Aug 17:10:44 [8464] session closed, quitting...\n"
     "+ 02 Aug 17:10:45 [8425] sent: /out/03030013.out (1434, 1434.00 CPS, 3:771/19@fidonet)\n"
     "+ 02 Aug 17:10:46 [8425] done (from 3:771/19@fidonet, OK, S/R: 1/1 (1434/215 bytes))\n"
     "  02 Aug 17:10:46 [8425] session closed, quitting...\n",
     {"out 3:771/19 ok 4211/0 online=2 mailer=binkd/0.9.4/Linux binkp/1.0",
      "in 3:771/19 ok 1434/215 online=4 mailer=binkd/0.9.4/Linux binkp/1.0 sysop=Peter Jensen"},
     {"3:771/19 out PNT50201.ZIP 4211 moved=4211 done", "3:771/19 in 86358b9d.pkt 215 moved=215 done",
      "3:771/19 out 03030013.out 1434 moved=1434 done"}},
    {"a version with commas, and a session without address keeps its version",
     "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
     "- 16 Dec 10:00:00 [300] VER BinkIT/2.42,JSBinkP/4,sbbs3.21f/FreeBSD binkp/1.1\n"
     "+ 16 Dec 10:00:00 [300] addr: 1:103/705@fidonet\n"
     "+ 16 Dec 10:01:01 [300] done (from 1:103/705@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
     "+ 16 Dec 10:02:00 [301] incoming session with 10.0.0.2\n"
     "- 16 Dec 10:02:00 [301] VER Mystic/1.12 binkp/1.0\n"
     "? 16 Dec 10:02:01 [301] no AKAs in common domains or all AKAs are busy\n"
     "+ 16 Dec 10:02:01 [301] done (?, failed, S/R: 0/0 (0/0 bytes))\n",
     {"in 1:103/705 ok 0/0 online=61 mailer=BinkIT/2.42,JSBinkP/4,sbbs3.21f/FreeBSD binkp/1.1",
      "in 0:0/0 failed 0/0 online=1 mailer=Mystic/1.12 binkp/1.0 no common address"},
     {}},
    {"files skipped, refused, broken off and never finished, with what moved",
     "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
     "- 16 Dec 10:00:00 [300] VER binkd/1.1a-115/Linux binkp/1.1\n"
     "+ 16 Dec 10:00:00 [300] addr: 2:5020/1@fidonet\n"
     "+ 16 Dec 10:00:01 [300] skipping song.mp3 (non-destructive, 20000 byte(s), mask *.mp3)\n"
     "+ 16 Dec 10:00:01 [300] skipping film.avi (destructive, 90000 byte(s), mask *.avi)\n"
     "- 16 Dec 10:00:02 [300] sending /out/zadaily.081 as zadaily.081 (118379)\n"
     "- 16 Dec 10:00:02 [300] receiving big.zip (600000 byte(s), off 100000)\n"
     "? 16 Dec 10:00:05 [300] receiving of big.zip interrupted at 132768\n"
     "+ 16 Dec 10:00:05 [300] done (from 2:5020/1@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
     "+ 16 Dec 10:01:00 [301] call to 2:5020/2@fidonet\n"
     "+ 16 Dec 10:01:00 [301] outgoing session with 10.0.0.2:24554\n"
     "- 16 Dec 10:01:01 [301] sending /out/nodelist.zip as nodelist.zip (50000)\n",
     {"in 2:5020/1 failed 0/0 online=5 mailer=binkd/1.1a-115/Linux binkp/1.1 handshake failed",
      "out 2:5020/2 failed 0/0 online=1 killed or cut off"},
     {"2:5020/1 in song.mp3 20000 moved=0 skipped", "2:5020/1 in film.avi 90000 moved=0 refused",
      "2:5020/1 in big.zip 132768 moved=32768 interrupted", "2:5020/1 out zadaily.081 118379 moved=0 interrupted",
      "2:5020/2 out nodelist.zip 50000 moved=0 unfinished"}},
    {"a handshake that finished, then the log stops",
     "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
     "+ 16 Dec 10:00:00 [300] addr: 2:5020/1@fidonet\n"
     "+ 16 Dec 10:00:01 [300] pwd protected session (MD5)\n"
     "+ 16 Dec 10:00:01 [300] session in CRYPT mode\n",
     {"in 2:5020/1 failed 0/0 online=1 killed or cut off"},
     {}},
    {"binkd's SRIF processor answers a request",
     "+ 16 Dec 10:00:00 [300] incoming session with 10.0.0.1\n"
     "+ 16 Dec 10:00:00 [300] addr: 2:5020/1@fidonet\n"
     "+ 16 Dec 10:00:01 [300] rcvd: 00010002.req (42, 42.00 CPS, 2:5020/1@fidonet)\n"
     "+ 16 Dec 10:00:01 [300] got 00010002.req, creating /tmp/binkd.srif\n"
     "+ 16 Dec 10:00:01 [300] executing `./freq.py /tmp/binkd.srif'\n"
     "+ 16 Dec 10:00:02 [300] done (from 2:5020/1@fidonet, OK, S/R: 0/1 (0/42 bytes))\n",
     {"in 2:5020/1 ok 0/42 online=2 ext"},
     {"2:5020/1 in 00010002.req 42 moved=42 done"}},
};

TEST(BinkdFigures, EachSequenceGivesWhatBinkdLogged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each row, so that records of an earlier log can't appear in the lists of a
    // later one.
    LogsFixture fx(true);
    // Set before the scan, since the server manager row expects the name from a ZYZ line in its
    // session.
    fx.ctx().config.settings.statistics.sysop = true;
    fx.WriteLog(c.log);
    // The scan must also settle what is still open when the log runs out: the rows ending in
    // "killed or cut off" have no "done" line for their last session.
    ScanLog(fx.ctx());
    Texts sessions;
    // Kept in stored order and not sorted, so the comparison covers order and count as well. With
    // interleaved processes the session that ends first comes first: 8464 before 8425.
    for (const SessionRecord& r : fx.Stored()) sessions.push_back(SessionText(r));
    EXPECT_EQ(sessions, c.sessions);
    Texts files;
    PagedStore& store = fx.ctx().logs.store;
    // Walks the nodes through the store's own index, which gives the address order the table
    // relies on. A file stored under the wrong node fails the row, because the address in its text
    // is the node it was found under.
    for (const FtnAddress& node : store.fileNodeIndex) {
      store.ForEachFileRecord(node, [&](const FileRecord& f) { files.push_back(FileText(node, f)); });
    }
    // Both checks are EXPECT, so a row with wrong sessions still shows its files and the remaining
    // rows still run.
    EXPECT_EQ(files, c.files);
  }
}

}  // namespace
}  // namespace qorva::test
