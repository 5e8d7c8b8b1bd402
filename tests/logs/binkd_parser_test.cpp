// The BinkD parser alone: each line in, the events that come out of its
// process's slot when the session ends (or that the slots still hold);
// hand-over of incoming connections, interleaved processes, leftovers and
// the bounds on held slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "logs/binkd_parser.h"
#include "logs/line_clock.h"
#include "event_text.h"
#include "logs_fixture.h"
#include "text_table_check.h"

namespace qorva::test {
namespace {

class Parser final : public EventTaker {
 public:
  Parser() {
    fx.ctx().config.settings.statistics.sysop = true;
    fx.ctx().config.settings.statistics.mailer = true;
  }

  // Feeds "+ 16 Dec TIME [PID] TEXT" and collects the events handed on.
  void Line(int64_t pid, const std::string& text, const std::string& time = "04:55:28") {
    parser.Feed("+ 16 Dec " + time + " [" + std::to_string(pid) + "] " + text, *this);
  }

  void Take(LogEvent& event) override {
    handed.push_back(Describe(event));
    timed.push_back(Clock(event.time) + " " + Describe(event));
  }

  // The events handed on, then those still held.
  std::vector<std::string> Events() {
    std::vector<std::string> events = handed;
    parser.ForEachHeld([&](const LogEvent& e) { events.push_back(Describe(e)); });
    return events;
  }

  LogsFixture fx;
  BinkdParser parser{fx.ctx().config, fx.ctx().logs.clock, fx.diagnostics};
  std::vector<std::string> handed;
  std::vector<std::string> timed;  // with the time of each event
};

using Texts = std::vector<std::string>;

TEST(BinkdParser, EachKindOfLineGivesItsEvents) {
  const std::string longDir(150, 'd');
  struct Case {
    std::string text;
    Texts expected;
  } cases[] = {
      {"call to 2:5020/100@fidonet", {"call 2:5020/100"}},
      {"connected", {"outgoing binkp"}},
      {"connected to proxy 10.0.0.1:3128", {}},
      {"connected to socks5 10.0.0.1:1080", {}},
      {"outgoing session with 127.0.0.1:24554", {"outgoing binkp"}},
      {"incoming session with localhost [127.0.0.1]", {"incoming binkp"}},
      {"ZYZ Anna_Karenina", {"sysop Anna Karenina"}},
      {"NDL 115200,TCP,BINKP", {"binkp handshake"}},
      {"pwd protected session (MD5)", {"protected"}},
      {"`CRAM-MD5-babb2dadbdb1': incorrect password", {"password mismatch"}},
      {"rerror: Bad password", {"password mismatch"}},
      {"Bad password", {"password mismatch"}},
      {"unexpected password from the remote: `PW204'", {"password mismatch"}},
      {"unexpected password from the remote on outgoing call: `X'", {"password mismatch"}},
      // binkd goes on with this session, unprotected: not a wrong password.
      {"unexpected password digest from the remote", {}},
      // Refused files: size known or not, nothing moved.
      {"skipping song.mp3 (non-destructive, 20000 byte(s), mask *.mp3)", {"in song.mp3 20000 -20000 0cps"}},
      {"skipping tool.exe (destructive, 300 byte(s), mask *.exe)", {"in tool.exe 300 -300 0cps"}},
      {"skipping notes.txt (non-destructive)", {"in notes.txt -1 -1 0cps"}},
      {"2:5020/1 busy, skipping", {}},
      {"receiving of bigfile.zip interrupted at 253952", {}},  // no session of its process
      {"receiving bigfile.zip (600000 byte(s), off 0)", {}},
      {"sending spool/bigfile.zip as bigfile.zip (600000)", {}},
      {"song.mp3 skipped by remote", {"out song.mp3 -1 -1 0cps"}},
      // Files moved whole: the address the line names files them.
      {"sent: ./outb/139c00c9.hut (1530, 510.00 CPS, 2:5020/201@fidonet)",
       {"addr 2:5020/201", "out 139c00c9.hut 1530 1530 510cps 3s"}},
      {"rcvd: C:\\IN\\FILE.ZIP (0, 0.00 CPS, 2:5020/201@fidonet)", {"addr 2:5020/201", "in FILE.ZIP 0 0 1cps 0s"}},
      {"rcvd: my file.txt (200, 100.00 CPS, 2:5020/201)", {"addr 2:5020/201", "in my_file.txt 200 200 100cps 2s"}},
      // A name too long for a log line is shortened, its figures are kept.
      {"sent: /" + longDir + "/a-name-far-too-long-for-any-log-line.tar.gz (123456, 1000.00 CPS, 2:5020/201)",
       {"addr 2:5020/201", "out a-name-far-t 123456 123456 1000cps 123s as a-name-far-too-long-for-any-log-l"}},
      {"done (to 2:5020/100@fidonet, OK, S/R: 4/3 (4200/2138 bytes))", {"summary 2:5020/100 in 2138 out 4200"}},
      {"done (from 2:5020/203@fidonet, failed, S/R: 0/0 (0/0 bytes))",
       {"addr 2:5020/203", "failure: handshake failed", "summary 2:5020/203 in 0 out 0"}},
      {"done (?, failed, S/R: 0/0 (0/0 bytes))", {"failure: handshake failed"}},
      {"done (?, OK, S/R: 0/0 (0/0 bytes))", {"end"}},
      {"connection to 2:5020/299@fidonet failed: Connection refused", {"modem busy: no answer: connection refused"}},
      {"getaddrinfo failed: Temporary failure in name resolution (-3)", {"modem busy: no answer: unknown host"}},
      {"unable to connect: Connection refused", {"modem busy: no answer: connection refused"}},
      {"f1.example: unknown host", {"modem busy: no answer: unknown host"}},
      {"incoming from 127.0.0.1 (35081)", {"ring"}},
      {"addr: 2:5020/201@fidonet", {}},  // no "VER" before it
      {"TIME Wed, 16 Dec 2026 04:55:28 +0000", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Parser p;
    p.Line(100, c.text);
    EXPECT_EQ(p.Events(), c.expected) << c.text;
  }
}

// Files under way are remembered with their size and offset: one that is
// interrupted, or still under way when its session ends, becomes a failed
// file before the session's summary; finished files are forgotten.
TEST(BinkdParser, FilesThatDidNotArriveBecomeFailedFiles) {
  Parser p;
  p.Line(100, "call to 2:5020/100@fidonet");
  p.Line(100, "receiving big.zip (600000 byte(s), off 1000)");
  p.Line(100, "receiving ok.pkt (260 byte(s), off 0)");
  p.Line(100, "rcvd: ok.pkt (260, 260.00 CPS, 2:5020/100@fidonet)");
  p.Line(100, "receiving of big.zip interrupted at 253952");
  p.Line(100, "sending out/a b.zip as a_b.zip (5000)");
  p.Line(100, "sending out/c.zip as c.zip (7000)");
  p.Line(100, "sending c.zip from 3000");
  p.Line(100, "done (to 2:5020/100@fidonet, failed, S/R: 0/1 (0/260 bytes))");
  EXPECT_EQ(p.Events(), (Texts{"call 2:5020/100", "in ok.pkt 260 260 260cps 1s", "in big.zip 253952 -252952 -1cps",
                               "addr 2:5020/100", "out a_b.zip 5000 -5000 -1cps", "out c.zip 7000 -4000 -1cps",
                               "addr 2:5020/100", "failure: handshake failed", "summary 2:5020/100 in 260 out 0"}));
}

// A received file under way at the "done" line: binkd names where it
// stopped behind that line. The session waits for it (its file goes before
// the summary, with the summary's time); without it, the process's next
// line ends the wait and the file counts with its offered size.
TEST(BinkdParser, AFileStoppedBehindTheDoneLineShowsWhatArrived) {
  const Texts named = {"incoming binkp", "addr 2:5020/207", "in big.zip 327680 -327680 -1cps",
                       "addr 2:5020/207", "failure: handshake failed", "summary 2:5020/207 in 0 out 0"};
  const Texts unnamed = {"incoming binkp", "addr 2:5020/207", "in big.zip 1000000 -1000000 -1cps",
                         "addr 2:5020/207", "failure: handshake failed", "summary 2:5020/207 in 0 out 0"};
  for (const auto& [last, expected] : {std::pair{std::string("receiving of big.zip interrupted at 327680"), named},
                                      std::pair{std::string("session closed, quitting..."), unnamed}}) {
    Parser p;
    p.Line(300, "incoming session with 127.0.0.1", "10:00:00");
    p.Line(300, "receiving big.zip (1000000 byte(s), off 0)", "10:00:01");
    p.Line(300, "done (from 2:5020/207@fidonet, failed, S/R: 0/0 (0/0 bytes))", "10:00:03");
    EXPECT_TRUE(p.handed.empty()) << last;  // waiting
    p.Line(300, last, "10:00:04");
    EXPECT_EQ(p.Events(), expected) << last;
    for (std::size_t i = 1; i < p.timed.size(); ++i) EXPECT_EQ(p.timed[i].substr(0, 8), "10:00:03");
  }
}

// A file logged as interrupted after its session was handed on is a failed
// file of the session's node, once, whatever else the log says of it.
TEST(BinkdParser, AFileInterruptedAfterItsSessionEndedIsALateFile) {
  Parser p;
  p.Line(300, "incoming session with 127.0.0.1");
  p.Line(300, "done (from 2:5020/207@fidonet, failed, S/R: 0/0 (0/0 bytes))");
  p.handed.clear();
  p.Line(300, "receiving of big.zip interrupted at 32768");
  p.Line(300, "receiving of big.zip interrupted at 32768");
  EXPECT_EQ(p.Events(), (Texts{"late in big.zip 2:5020/207"}));
}

TEST(BinkdParser, TheRemotesPasswordNeverReachesAnEvent) {
  Parser p;
  p.Line(100, "`Secret123': incorrect password");
  p.Line(100, "unexpected password from the remote: `Other456'");
  p.parser.Feed("? 16 Dec 04:55:28 [100] `Secret123': incorrect password", p);
  p.Line(100, "done (from 2:5020/203@fidonet, failed, S/R: 0/0 (0/0 bytes))");
  ASSERT_FALSE(p.handed.empty());
  for (const auto& event : p.handed) {
    EXPECT_EQ(event.find("Secret123"), std::string::npos);
    EXPECT_EQ(event.find("Other456"), std::string::npos);
  }
}

// The first error a process logs ("!" or "?") is why its session failed.
TEST(BinkdParser, TheFirstErrorOfAFailedSessionSaysWhy) {
  Parser p;
  p.parser.Feed("+ 16 Dec 10:00:00 [100] call to 2:5020/100@fidonet", p);
  p.parser.Feed("? 16 Dec 10:00:01 [100] recv: Connection reset by peer", p);
  p.parser.Feed("? 16 Dec 10:00:02 [100] send: Broken pipe timeout", p);
  p.parser.Feed("+ 16 Dec 10:00:03 [100] done (to 2:5020/100@fidonet, failed, S/R: 0/0 (0/0 bytes))", p);
  EXPECT_EQ(p.Events(), (Texts{"call 2:5020/100", "addr 2:5020/100", "failure: remote hung up",
                               "summary 2:5020/100 in 0 out 0"}));
}

TEST(BinkdParser, OnlyTheFirstAddrLineAfterVerGivesTheSessionsAddress) {
  Parser p;
  p.Line(100, "incoming session with 10.1.1.1");
  p.Line(100, "addr: 2:5020/1@fidonet");  // before VER: dropped
  p.Line(100, "VER binkd/1.1a-115/Linux binkp/1.1");
  p.Line(100, "addr: 2:5020/201@fidonet");
  p.Line(100, "addr: 2:5020/2201@fidonet");
  p.Line(100, "done (from 2:5020/201@fidonet, OK, S/R: 0/0 (0/0 bytes))");
  EXPECT_EQ(p.Events(), (Texts{"incoming binkp", "addr 2:5020/201 using binkd/1.1a-115/Linux binkp/1.1",
                               "summary 2:5020/201 in 0 out 0"}));
}

// The session is for the address of its "done" line, not the remote's
// first AKA; the version text stays whole however long the address is.
TEST(BinkdParser, TheDoneLineNamesTheSessionsAddress) {
  const std::string version = "binkd/1.1a-115/Linux binkp/1.1 (a build note)";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string address;
  } cases[] = {
      {"incoming, the session for a later AKA",
       {"incoming session with 10.1.1.1", "VER " + version, "addr: 2:5020/100@fidonet", "addr: 21:1/100@fsxnet",
        "done (from 21:1/100@fsxnet, OK, S/R: 0/0 (0/0 bytes))"},
       "addr 21:1/100 using " + version},
      {"outgoing, the node called",
       {"call to 2:5020/313@fidonet", "VER " + version, "addr: 1:123/313@fidonet", "addr: 2:5020/313@fidonet",
        "done (to 2:5020/313@fidonet, OK, S/R: 0/0 (0/0 bytes))"},
       "addr 2:5020/313 using " + version},
      {"outgoing, no done line: still the node called",
       {"call to 2:5020/313@fidonet", "VER " + version, "addr: 1:123/313@fidonet", "addr: 2:5020/313@fidonet",
        "session closed, quitting..."},
       "addr 2:5020/313 using " + version},
      {"a long address",
       {"incoming session with 10.1.1.1", "VER " + version, "addr: 65535:65535/65535.65535@averyveryverylongdomainname",
        "done (from 65535:65535/65535.65535@averyveryverylongdomainname, OK, S/R: 0/0 (0/0 bytes))"},
       "addr 65535:65535/65535.65535 using " + version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parser p;
    for (const std::string& line : c.lines) p.Line(100, line);
    const Texts events = p.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), c.address), events.end()) << ::testing::PrintToString(events);
  }
}

// binkd hands a received request to the request processor: the session
// learns that an external processor answered it.
TEST(BinkdParser, TheRequestProcessorMarksTheSession) {
  for (const char* got : {"got 00010002.req, delayed starting freq.sh 00010002.req",
                          "got 00010002.REQ, starting freq.sh 00010002.REQ"}) {
    Parser p;
    p.Line(100, "call to 2:5020/100@fidonet");
    p.Line(100, got);
    p.Line(100, "done (to 2:5020/100@fidonet, OK, S/R: 0/1 (0/42 bytes))");
    EXPECT_EQ(p.Events(), (Texts{"call 2:5020/100", "run request", "returned", "summary 2:5020/100 in 42 out 0"}))
        << got;
  }
  Parser other;  // another file's program is no request processor
  other.Line(100, "call to 2:5020/100@fidonet");
  other.Line(100, "got 00010002.pkt, starting unpack.sh");
  other.Line(100, "done (to 2:5020/100@fidonet, OK, S/R: 0/1 (0/42 bytes))");
  EXPECT_EQ(other.Events().size(), 2u);
}

TEST(BinkdParser, AConnectedCallGetsOneConnection) {
  Parser p;
  p.Line(100, "call to 2:5020/100@fidonet");
  p.Line(100, "connected");
  p.Line(100, "outgoing session with 127.0.0.1:24554");
  EXPECT_EQ(p.Events(), (Texts{"call 2:5020/100", "outgoing binkp"}));
}

// Every row of the text table carries a line binkd writes; each must be
// taken by its own row, not by one in front of it nor by none.
TEST(BinkdParser, EveryTextRowTakesItsOwnSample) {
  Parser p;
  ExpectRowsTakeTheirSamples(BinkdTextRows(), BinkdTextSample, BinkdTextRowOf,
                             [&](std::string_view line) { p.parser.Feed(line, p); });
  EXPECT_EQ(BinkdTextRowOf("? 16 Dec 04:55:28 [100] no such text"), -1);
  EXPECT_EQ(BinkdTextRowOf("? 16 Dec 04:55:28 [100] "), -1);
}

// A process that ends, or a binkd started anew under its number, ends the
// session it held as failed; behind its "done" line nothing more comes.
TEST(BinkdParser, ASessionClosedWithoutItsDoneLineEndsAsFailed) {
  for (const char* end : {"session closed, quitting...", "got signal #15.",
                          "BEGIN, binkd/1.1a-112/Linux -C /etc/binkd.conf",
                          "BEGIN standalone, binkd/1.1a-112/Linux -s /etc/binkd.conf",
                          "BEGIN service 'binkd', binkd/1.1a-112/Win32 -T binkd.cfg"}) {
    SCOPED_TRACE(end);
    Parser p;
    p.Line(100, "call to 2:5020/100@fidonet");
    p.Line(100, "connected");
    p.Line(100, end);
    p.Line(200, "call to 2:5020/200@fidonet");
    p.Line(200, "done (to 2:5020/200@fidonet, OK, S/R: 0/0 (0/0 bytes))");
    p.Line(200, end);
    EXPECT_EQ(p.Events(), (Texts{"call 2:5020/100", "outgoing binkp", "failure: handshake failed", "call 2:5020/200",
                                 "summary 2:5020/200 in 0 out 0"}));
    EXPECT_EQ(p.parser.HeldSlots(), 0u);
  }
}

// At the end of the log a session still open is handed on as failed, with
// the bytes it logged and its files under way; one that had moved files was
// cut off, not turned away in its handshake. A connection no session took
// over stays.
TEST(BinkdParser, SessionsOpenAtTheEndOfTheLogAreHandedOnAsFailed) {
  Parser p;
  p.Line(10, "incoming from 10.0.0.9 (35081)", "10:00:00");
  p.Line(100, "call to 2:5020/100@fidonet", "10:00:01");
  p.Line(100, "sent: a.pkt (2000, 2000.00 CPS, 2:5020/100@fidonet)", "10:00:02");
  p.Line(100, "sending b.zip as b.zip (600)", "10:00:03");
  EXPECT_TRUE(p.parser.EndOpenSessions(p));
  EXPECT_EQ(p.timed, (Texts{"10:00:01 call 2:5020/100", "10:00:02 out a.pkt 2000 2000 2000cps 1s",
                            "10:00:03 addr 2:5020/100", "10:00:03 out b.zip 600 -600 -1cps",
                            "10:00:03 failure: killed or cut off", "10:00:03 summary 2:5020/100 in 0 out 2000"}));
  EXPECT_EQ(p.parser.HeldSlots(), 1u);
  EXPECT_FALSE(p.parser.EndOpenSessions(p));
}

TEST(BinkdParser, ConnectionsAStoppedServerManagerLeftWaitingGoToTheSelfLog) {
  Parser p;
  p.Line(10, "incoming from 10.0.0.1 (35081)");
  p.Line(10, "got signal #15.");
  EXPECT_EQ(p.parser.HeldSlots(), 0u);
  EXPECT_EQ(p.parser.Reported(), 1);
  EXPECT_TRUE(p.handed.empty());
}

TEST(BinkdParser, StampTakesTheMonthByItsExactName) {
  struct Case {
    std::string line;
    std::string stamp;
  } cases[] = {
      {"+ 16 Dec 04:55:28 [1] x", "16/12 04:55:28 "},
      {"  03 Jan 00:00:01 [1] x", "03/01 00:00:01 "},
      {"- 29 Feb 23:59:59 [1] x", "29/02 23:59:59 "},
      {"  01 jan 12:00:00 [1] x", "01/12 12:00:00 "},  // not "Jan": December
      {"  01 Xyz 12:00:00 [1] x", "01/12 12:00:00 "},
      {"+ 1", "1/12"},
  };
  for (const auto& c : cases) {
    char stamp[kStampLength];
    EXPECT_EQ(MailerStamp(c.line, stamp), c.stamp) << c.line;
  }
}

TEST(BinkdParser, InterleavedProcessesComeOutInTheOrderOfTheirEndLines) {
  Parser p;
  p.Line(100, "call to 2:5020/1@fidonet", "10:00:00");
  p.Line(200, "call to 2:5020/2@fidonet", "10:00:01");
  p.Line(100, "connected", "10:00:02");
  p.Line(200, "connected", "10:00:03");
  p.Line(200, "done (to 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:04");
  p.Line(100, "done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:05");
  EXPECT_EQ(p.timed, (Texts{"10:00:01 call 2:5020/2", "10:00:03 outgoing binkp", "10:00:04 summary 2:5020/2 in 0 out 0",
                            "10:00:00 call 2:5020/1", "10:00:02 outgoing binkp",
                            "10:00:05 summary 2:5020/1 in 0 out 0"}));
  EXPECT_EQ(p.parser.HeldSlots(), 0u);
}

TEST(BinkdParser, IncomingConnectionsAreHandedToTheSessionFromTheirAddress) {
  Parser p;
  // The server manager (10) logs two connections before either session
  // process speaks; each session takes the ring of its own caller.
  p.Line(10, "incoming from 10.0.0.1 (35081)", "10:00:00");
  p.Line(10, "incoming from 10.0.0.2 (35082)", "10:00:01");
  p.Line(21, "incoming session with host2.example [10.0.0.2]", "10:00:02");
  p.Line(20, "incoming session with 10.0.0.1", "10:00:03");
  p.Line(20, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:04");
  p.Line(21, "done (from 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:05");
  EXPECT_EQ(p.timed, (Texts{"10:00:00 ring", "10:00:03 incoming binkp", "10:00:04 summary 2:5020/1 in 0 out 0",
                            "10:00:01 ring", "10:00:02 incoming binkp", "10:00:05 summary 2:5020/2 in 0 out 0"}));
  EXPECT_EQ(p.parser.HeldSlots(), 0u);
}

// Two processes write the same log: under load the server manager's line
// may carry a later time than the first line of the session it hands the
// connection to. The connection then takes that line's time, so that the
// session's own lines are not taken for lines out of order.
TEST(BinkdParser, AConnectionLoggedLateTakesTheTimeOfItsSessionsFirstLine) {
  for (bool ownLineFirst : {false, true}) {
    Parser p;
    if (ownLineFirst) p.Line(20, "TIME Wed, 16 Dec 2026 10:00:01 +0000", "10:00:01");
    p.Line(10, "incoming from 127.0.0.1 (35081)", "10:00:02");
    p.Line(20, "incoming session with localhost [127.0.0.1]", "10:00:01");
    p.Line(20, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:03");
    EXPECT_EQ(p.timed, (Texts{"10:00:01 ring", "10:00:01 incoming binkp", "10:00:03 summary 2:5020/1 in 0 out 0"}))
        << ownLineFirst;
  }
}

TEST(BinkdParser, OldSessionWithLineTakesOverTheConnectionItNames) {
  Parser p;
  p.Line(10, "incoming from f1.example (10.0.0.1)", "10:00:00");
  p.Line(20, "session with f1.example (10.0.0.1)", "10:00:01");
  // A second "session with" must not steal the slot now owned by 20.
  p.Line(30, "session with f9.example (10.0.0.9)", "10:00:01");
  p.Line(20, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:02");
  EXPECT_EQ(p.timed, (Texts{"10:00:00 ring", "10:00:01 incoming binkp", "10:00:02 summary 2:5020/1 in 0 out 0"}));
}

TEST(BinkdParser, LeftoversGoToTheSelfLogAndAreFreed) {
  Parser p;
  TempDir dir;
  SelfLog& log = p.fx.ctx().selfLog;
  log.fileName = dir.str() + "self.log";
  log.bound = true;
  log.level = 3;
  log.keepCp866 = true;  // the lines as the parser writes them
  p.Line(100, "call to 2:5020/1@fidonet");
  p.Line(100, "connected");
  p.Line(200, "session closed, quitting...");
  p.parser.ReportLeftovers();
  std::string text = ReadFile(log.fileName);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start + 15, end - start - 15));  // without the time stamp
  EXPECT_EQ(lines, (Texts{"\xC2 (2/2) BinkD memory leaks", "\xC3 [100]", "\xC3\xC4\xC4 16/12 04:55:28 call 2:5020/1.0",
                          "\xC0\xC4\xC4 16/12 04:55:28 outgoing connection"}));
  EXPECT_EQ(p.parser.HeldSlots(), 0u);
  EXPECT_TRUE(p.handed.empty());
}

TEST(BinkdParser, SlotsOfProcessesThatNeverEndStayBounded) {
  Parser p;
  for (int pid = 1; pid <= 3000; ++pid) p.Line(pid, "call to 2:5020/1@fidonet");
  EXPECT_LE(p.parser.HeldSlots(), 1024u);
  for (int i = 0; i < 150000; ++i) p.Line(7, "rcvd: x (1, 1.00 CPS, 2:5020/1)");
  EXPECT_LE(p.parser.HeldEvents(), 100000u);
  p.parser.ReportLeftovers();
  EXPECT_EQ(p.parser.HeldSlots(), 0u);
  EXPECT_EQ(p.parser.HeldEvents(), 0u);
}

// A busy server leaves many connections that never became sessions waiting;
// each session still takes the oldest waiting connection of its own peer,
// named by the note's first word or in brackets, whatever its peer text.
TEST(BinkdParser, ManyWaitingConnectionsStillGoToTheirOwnSessions) {
  Parser p;
  for (int i = 0; i < 1500; ++i)
    p.Line(10, "incoming from 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + " (4000)",
           "09:00:00");
  p.Line(10, "incoming from 10.0.0.1 (35081)", "10:00:00");
  p.Line(10, "incoming from f2.example (10.0.0.2)", "10:00:01");
  p.Line(10, "incoming from 10.0.0.1 (35083)", "10:00:02");
  p.Line(10, "incoming from odd)peer (1)", "10:00:03");
  p.Line(21, "incoming session with f2.example [10.0.0.2]", "10:00:04");
  p.Line(20, "incoming session with 10.0.0.1", "10:00:05");
  p.Line(22, "incoming session with odd)peer", "10:00:06");
  for (int pid : {20, 21, 22}) p.Line(pid, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:07");
  p.Line(23, "incoming session with 10.0.0.1", "10:00:08");
  p.Line(23, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:09");
  const std::string call = " incoming binkp";
  const std::string summary = " summary 2:5020/1 in 0 out 0";
  EXPECT_EQ(p.timed, (Texts{"10:00:00 ring", "10:00:05" + call, "10:00:07" + summary, "10:00:01 ring",
                            "10:00:04" + call, "10:00:07" + summary, "10:00:03 ring", "10:00:06" + call,
                            "10:00:07" + summary, "10:00:02 ring", "10:00:08" + call, "10:00:09" + summary}));
}

// The events of a session that ended are handed on and no longer held; if
// they still counted, a long log would reach the bound on held events and
// every session in progress would go to the self-log instead of the store.
TEST(BinkdParser, EventsOfEndedSessionsNoLongerCountAsHeld) {
  Parser p;
  for (int pid = 1; pid <= 40000; ++pid) {
    p.Line(pid, "call to 2:5020/1@fidonet");
    p.Line(pid, "connected");
    p.Line(pid, "done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))");
    p.handed.clear();
    p.timed.clear();
  }
  EXPECT_EQ(p.parser.HeldEvents(), 0u);
  p.Line(50000, "call to 2:5020/2@fidonet");
  p.Line(50000, "connected");
  EXPECT_EQ(p.parser.HeldSlots(), 1u);
  EXPECT_EQ(p.Events(), (Texts{"call 2:5020/2", "outgoing binkp"}));
}

}  // namespace
}  // namespace qorva::test
