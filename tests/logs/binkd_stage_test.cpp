// The BinkD rewriter alone: each line in, the T-Mail lines that come out of
// its process's slot when the session ends; hand-over of incoming
// connections, interleaved processes, leftovers and the bounds on held slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "logs/binkd_stage.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// Drives the rewriter one line at a time in place of a whole log scan. Line() feeds a log line and
// at once drains any replay it started, so the replayed texts pile up in the order in which
// sessions ended, while lines of sessions still open stay in the slots. Texts() joins the two for
// comparison, and a test can look at replayed alone when it must tell ended sessions from open
// ones.
class Rewriter {
 public:
  Rewriter() { ResetBinkdSlots(slots(), fx.scan.diagnostics); }
  RunContext& ctx() { return fx.ctx(); }
  // The live slots inside the fixture's context, not a copy, so the held counts read after a
  // Line() call reflect that call.
  BinkdSlots& slots() { return ctx().logs.binkd; }

  // Rewrites "+ 16 Dec TIME [PID] TEXT" and collects a replay it starts.
  void Line(int64_t pid, const std::string& text, const std::string& time = "04:55:28") {
    // The columns matter: a flag and a space, then day, month and time at fixed places, then the
    // process number in brackets. Texts with the same pid belong to one process, and that number
    // is what lets a test interleave sessions.
    std::string line = "+ 16 Dec " + time + " [" + std::to_string(pid) + "] " + text;
    RewriteBinkdLine(fx.pipe(), line);
    // The replay is emptied before the next input line goes in, so one session's output cannot mix
    // with that of the next. Empty output lines are dropped here and never reach an expected list.
    while (ReplayActive(slots())) {
      std::string out;
      NextReplayLine(slots(), out);
      if (!out.empty()) replayed.push_back(out);
    }
  }

  // The replayed texts, then those still held in slots, without their date
  // prefix.
  std::vector<std::string> Texts() {
    // Replayed lines come before held ones whatever their times, so a test with both ended and
    // open sessions must list the ended ones first. The prefix cut off is 15 characters, as in
    // "16/12 04:55:28 "; a line with nothing behind it shows up as an empty text instead of
    // vanishing.
    std::vector<std::string> texts;
    for (const auto& l : replayed) texts.push_back(l.size() > 15 ? l.substr(15) : "");
    for (const auto& slot : slots().slots) {
      for (const auto& l : slot.lines) texts.push_back(l.size() > 15 ? l.substr(15) : "");
    }
    return texts;
  }

  LogsFixture fx;
  // Grows over the whole test, across sessions; a test that wants only later output has to clear
  // it itself.
  std::vector<std::string> replayed;
};

using Texts = std::vector<std::string>;

// Figures that are derived: 1530 bytes at 510 cps give 0:03, and 123456 at 1000 cps give 123
// seconds, 2:03. A rate of 0 is written as 1 cps with time 0:00. The "done" line counts sent
// before received, 4200/2138, and the summary turns them round to 2138/4200. A file line in a
// process with no earlier call also brings an address line ahead of it.
TEST(BinkdRewriter, RewritesEachKindOfLine) {
  // A directory longer than a whole output line shows that only the base name is kept. That name
  // is then cut to 33 characters: 15 of date prefix, 6 for "js-16 ", 33 of name and 26 for size,
  // time and rate make exactly 80.
  const std::string longDir(150, 'd');
  struct Case {
    std::string text;
    Texts expected;
  } cases[] = {
      {"call to 2:5020/100@fidonet", {"calling 2:5020/100@fidonet"}},
      {"connected", {"\xFE outgoing call: CONNECT binkp"}},
      {"connected to proxy 10.0.0.1:3128", {}},
      {"connected to socks5 10.0.0.1:1080", {}},
      {"outgoing session with 127.0.0.1:24554", {"\xFE outgoing call: CONNECT binkp"}},
      {"incoming session with localhost [127.0.0.1]", {"\xFE incoming call: CONNECT binkp"}},
      {"ZYZ Anna_Karenina", {"sysop: Anna Karenina"}},
      {"NDL 115200,TCP,BINKP", {"handshake: binkp, protocol: binkp,"}},
      {"pwd protected session (MD5)", {"password protected session"}},
      {"`CRAM-MD5-babb2dadbdb1': incorrect password", {"password mismatch: received"}},
      {"rerror: Bad password", {"password mismatch: received"}},
      {"Bad password", {"password mismatch: received"}},
      {"unexpected password from the remote: `PW204'", {"password mismatch: received"}},
      {"unexpected password from the remote on outgoing call: `X'",
       {"password mismatch: received"}},
      // binkd goes on with this session, unprotected: not a wrong password.
      {"unexpected password digest from the remote", {}},
      {"skipping song.mp3 (non-destructive, 20000 byte(s), mask *.mp3)", {"jr-16 song.mp3 20000 skipped"}},
      {"skipping tool.exe (destructive, 300 byte(s), mask *.exe)", {"jr-16 tool.exe 300 skipped"}},
      {"skipping notes.txt (non-destructive)", {"jr-16 notes.txt - skipped"}},
      {"2:5020/1 busy, skipping", {}},
      {"receiving of bigfile.zip interrupted at 253952", {}},  // no session of its process
      {"receiving bigfile.zip (600000 byte(s), off 0)", {}},
      {"sending spool/bigfile.zip as bigfile.zip (600000)", {}},
      {"song.mp3 skipped by remote", {"js-16 song.mp3 - skipped"}},
      {"sent: ./outb/139c00c9.hut (1530, 510.00 CPS, 2:5020/201@fidonet)",
       {"2:5020/201", "js-16 139c00c9.hut 1530 OK: 0:03, 510 cps"}},
      {"rcvd: C:\\IN\\FILE.ZIP (0, 0.00 CPS, 2:5020/201@fidonet)",
       {"2:5020/201", "jr-16 FILE.ZIP 0 OK: 0:00, 1 cps"}},
      {"rcvd: my file.txt (200, 100.00 CPS, 2:5020/201)",
       {"2:5020/201", "jr-16 my_file.txt 200 OK: 0:02, 100 cps"}},
      {"sent: /" + longDir + "/a-name-far-too-long-for-any-log-line.tar.gz (123456, 1000.00 CPS, 2:5020/201)",
       {"2:5020/201", "js-16 a-name-far-too-long-for-any-log-l 123456 OK: 2:03, 1000 cps"}},
      {"done (to 2:5020/100@fidonet, OK, S/R: 4/3 (4200/2138 bytes))",
       {"\xFE 2:5020/100, bytes 2138/4200, time 0:00:01"}},
      {"done (from 2:5020/203@fidonet, failed, S/R: 0/0 (0/0 bytes))",
       {"2:5020/203", "handshake failure.", "\xFE 2:5020/203, bytes 0/0, time 0:00:01"}},
      {"done (?, failed, S/R: 0/0 (0/0 bytes))", {"handshake failure."}},
      {"done (?, OK, S/R: 0/0 (0/0 bytes))", {"starting after normal shutdown"}},
      {"connection to 2:5020/299@fidonet failed: Connection refused",
       {"modem reports: <NO ANSWER> connection refused"}},
      {"getaddrinfo failed: Temporary failure in name resolution (-3)",
       {"modem reports: <NO ANSWER> unknown host"}},
      {"unable to connect: Connection refused", {"modem reports: <NO ANSWER> connection refused"}},
      {"f1.example: unknown host", {"modem reports: <NO ANSWER> unknown host"}},
      {"incoming from 127.0.0.1 (35081)", {"ring detected: [RING]"}},
      {"addr: 2:5020/201@fidonet", {}},  // no "VER" before it
      {"TIME Wed, 16 Dec 2026 04:55:28 +0000", {}},
      {"", {}},
  };
  // A new Rewriter for each case keeps one text's slot from changing the result of the next;
  // process 100 would otherwise carry its address and connection state along.
  for (const auto& c : cases) {
    Rewriter r;
    r.Line(100, c.text);
    EXPECT_EQ(r.Texts(), c.expected) << c.text;
    // Both places are checked because a case that ends its session leaves its lines in replayed,
    // while the others leave theirs in a slot.
    for (const auto& line : r.replayed) EXPECT_LE(line.size(), 80u) << line;
    for (const auto& slot : r.slots().slots) {
      for (const auto& line : slot.lines) EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

// Files under way are remembered with their size and offset: one that is
// interrupted, or still under way when its session ends, becomes a failed
// file line before the session's summary; finished files are forgotten.
TEST(BinkdRewriter, FilesThatDidNotArriveBecomeFailedFileLines) {
  Rewriter r;
  r.Line(100, "call to 2:5020/100@fidonet");
  // The offset of 1000 ends up in brackets in the failed file line, while the later "interrupted
  // at 253952" replaces the offered 600000 as its size.
  r.Line(100, "receiving big.zip (600000 byte(s), off 1000)");
  r.Line(100, "receiving ok.pkt (260 byte(s), off 0)");
  r.Line(100, "rcvd: ok.pkt (260, 260.00 CPS, 2:5020/100@fidonet)");
  r.Line(100, "receiving of big.zip interrupted at 253952");
  // The name that counts is the one behind "as", the name the remote sees, so the local path with
  // its space does not reach the output.
  r.Line(100, "sending out/a b.zip as a_b.zip (5000)");
  r.Line(100, "sending out/c.zip as c.zip (7000)");
  // This changes the offset of the c.zip already under way and starts no second file: one line
  // comes out, "7000 (3000)".
  r.Line(100, "sending c.zip from 3000");
  r.Line(100, "done (to 2:5020/100@fidonet, failed, S/R: 0/1 (0/260 bytes))");
  // The address appears twice. The first stands ahead of the two files that the "done" line finds
  // still under way, the second ahead of "handshake failure.". The finished ok.pkt gives just its
  // OK line, and big.zip, settled by its own "interrupted" line, is not reported again at the end.
  EXPECT_EQ(r.Texts(), (Texts{"calling 2:5020/100@fidonet", "jr-16 ok.pkt 260 OK: 0:01, 260 cps",
                              "jr-16 big.zip 253952 (1000) interrupted", "2:5020/100",
                              "js-16 a_b.zip 5000 interrupted", "js-16 c.zip 7000 (3000) interrupted",
                              "2:5020/100", "handshake failure.", "\xFE 2:5020/100, bytes 260/0, time 0:00:01"}));
}

// A received file under way at the "done" line: binkd names where it
// stopped behind that line. The session waits for it (its file line goes
// before the summary, with the summary's time); without it, the process's
// next line ends the wait and the file counts with its offered size.
TEST(BinkdRewriter, AFileStoppedBehindTheDoneLineShowsWhatArrived) {
  // The two lists differ in one figure: 327680 is where the late line says the file stopped,
  // 1000000 the size offered at its start. The summary keeps the 0/0 of the "done" line in both
  // cases, so bytes of the broken file are not added to it.
  const Texts named = {"incoming call: CONNECT binkp", "2:5020/207", "jr-16 big.zip 327680 interrupted",
                       "2:5020/207", "handshake failure.", "\xFE 2:5020/207, bytes 0/0, time 0:00:01"};
  const Texts unnamed = {"incoming call: CONNECT binkp", "2:5020/207", "jr-16 big.zip 1000000 interrupted",
                         "2:5020/207", "handshake failure.", "\xFE 2:5020/207, bytes 0/0, time 0:00:01"};
  for (const auto& [last, expected] : {std::pair{std::string("receiving of big.zip interrupted at 327680"), named},
                                      std::pair{std::string("session closed, quitting..."), unnamed}}) {
    Rewriter r;
    r.Line(300, "incoming session with 127.0.0.1", "10:00:00");
    r.Line(300, "receiving big.zip (1000000 byte(s), off 0)", "10:00:01");
    r.Line(300, "done (from 2:5020/207@fidonet, failed, S/R: 0/0 (0/0 bytes))", "10:00:03");
    // Nothing may come out yet: once the summary has been replayed, a file line could no longer be
    // put before it.
    EXPECT_TRUE(r.replayed.empty()) << last;  // waiting
    r.Line(300, last, "10:00:04");
    Texts texts = r.Texts();
    // Cuts the marker byte and space in front of the first text, as the expected lists start at
    // the word "incoming".
    if (!texts.empty()) texts[0] = texts[0].substr(texts[0].find("incoming"));
    EXPECT_EQ(texts, expected) << last;
    for (std::size_t i = 1; i < r.replayed.size(); ++i) EXPECT_EQ(r.replayed[i].substr(0, 15), "16/12 10:00:03 ");
  }
}

// The "done" line is needed to bring the held lines out, and the check that replayed is not empty
// keeps the loop from passing with nothing to look at.
TEST(BinkdRewriter, TheRemotesPasswordNeverReachesARewrittenLine) {
  Rewriter r;
  r.Line(100, "`Secret123': incorrect password");
  r.Line(100, "unexpected password from the remote: `Other456'");
  r.Line(100, "done (from 2:5020/203@fidonet, failed, S/R: 0/0 (0/0 bytes))");
  ASSERT_FALSE(r.replayed.empty());
  for (const auto& line : r.replayed) {
    EXPECT_EQ(line.find("Secret123"), std::string::npos);
    EXPECT_EQ(line.find("Other456"), std::string::npos);
  }
}

// An address line needs both parts: the version from "VER" and the first address behind it. An
// address that comes too early is dropped and does not wait for the version, and 2:5020/2201,
// coming second, adds no line of its own.
TEST(BinkdRewriter, OnlyTheFirstAddrLineAfterVerBecomesAnAddressLine) {
  Rewriter r;
  r.Line(100, "incoming session with 10.1.1.1");
  r.Line(100, "addr: 2:5020/1@fidonet");  // before VER: dropped
  r.Line(100, "VER binkd/1.1a-115/Linux binkp/1.1");
  r.Line(100, "addr: 2:5020/201@fidonet");
  r.Line(100, "addr: 2:5020/2201@fidonet");
  r.Line(100, "done (from 2:5020/201@fidonet, OK, S/R: 0/0 (0/0 bytes))");
  EXPECT_EQ(r.Texts(), (Texts{"\xFE incoming call: CONNECT binkp",
                              "2:5020/201, using binkd/1.1a-115/Linux binkp/1.1",
                              "\xFE 2:5020/201, bytes 0/0, time 0:00:01"}));
}

// The session is for the address of its "done" line, not the remote's
// first AKA; the version text stays whole however long the address is.
TEST(BinkdRewriter, TheDoneLineNamesTheSessionsAddress) {
  // The build note gives the version text spaces and brackets, and makes it 45 characters long.
  // With the 15 of the date prefix, 23 of the longest address and 8 for ", using " the last case
  // reaches 91 characters, so the limit of 80 checked for the other kinds of line does not hold
  // for an address line.
  const std::string version = "binkd/1.1a-115/Linux binkp/1.1 (a build note)";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string addressLine;
  } cases[] = {
      {"incoming, the session for a later AKA",
       {"incoming session with 10.1.1.1", "VER " + version, "addr: 2:5020/100@fidonet", "addr: 21:1/100@fsxnet",
        "done (from 21:1/100@fsxnet, OK, S/R: 0/0 (0/0 bytes))"},
       "21:1/100, using " + version},
      {"outgoing, the node called",
       {"call to 2:5020/313@fidonet", "VER " + version, "addr: 1:123/313@fidonet", "addr: 2:5020/313@fidonet",
        "done (to 2:5020/313@fidonet, OK, S/R: 0/0 (0/0 bytes))"},
       "2:5020/313, using " + version},
      {"outgoing, no done line: still the node called",
       {"call to 2:5020/313@fidonet", "VER " + version, "addr: 1:123/313@fidonet", "addr: 2:5020/313@fidonet",
        "session closed, quitting..."},
       "2:5020/313, using " + version},
      {"a long address",
       {"incoming session with 10.1.1.1", "VER " + version,
        "addr: 65535:65535/65535.65535@averyveryverylongdomainname",
        "done (from 65535:65535/65535.65535@averyveryverylongdomainname, OK, S/R: 0/0 (0/0 bytes))"},
       "65535:65535/65535.65535, using " + version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rewriter r;
    for (const std::string& line : c.lines) r.Line(100, line);
    const Texts texts = r.Texts();
    // Looks for the address line anywhere among the texts, so these cases pin down its wording but
    // neither its place nor the lines around it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.addressLine), texts.end()) << ::testing::PrintToString(texts);
  }
}

// binkd hands a received request to the request processor: the session
// tells the recognizer that an external processor answered it.
TEST(BinkdRewriter, TheRequestProcessorMarksTheSession) {
  // Covers both wordings, with and without "delayed", and both cases of the extension. The name is
  // compared in lower case because this test leaves open which case the rewriter writes.
  for (const char* got : {"got 00010002.req, delayed starting freq.sh 00010002.req",
                          "got 00010002.REQ, starting freq.sh 00010002.REQ"}) {
    Rewriter r;
    r.Line(100, "call to 2:5020/100@fidonet");
    r.Line(100, got);
    r.Line(100, "done (to 2:5020/100@fidonet, OK, S/R: 0/1 (0/42 bytes))");
    const Texts texts = r.Texts();
    // Stops the test before texts[1] and texts[2] are read from a list that is too short; texts[0]
    // is the "calling" line.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(LowerCase(texts[1]), "! running 00010002.req") << got;
    EXPECT_EQ(texts[2], "returned to t-mail with errorlevel 0") << got;
  }
  Rewriter other;  // another file's program is no request processor
  other.Line(100, "call to 2:5020/100@fidonet");
  other.Line(100, "got 00010002.pkt, starting unpack.sh");
  other.Line(100, "done (to 2:5020/100@fidonet, OK, S/R: 0/1 (0/42 bytes))");
  // Two texts means just the "calling" line and the summary: the program started for a .pkt leaves
  // no trace.
  EXPECT_EQ(other.Texts().size(), 2u);
}

// Taken alone, "connected" and "outgoing session with" each give the connection line. Here they
// come from one process, and the second must be swallowed, or one call would show two connections.
TEST(BinkdRewriter, AConnectedCallGetsOneConnectionLine) {
  Rewriter r;
  r.Line(100, "call to 2:5020/100@fidonet");
  r.Line(100, "connected");
  r.Line(100, "outgoing session with 127.0.0.1:24554");
  EXPECT_EQ(r.Texts(), (Texts{"calling 2:5020/100@fidonet", "\xFE outgoing call: CONNECT binkp"}));
}

// A close without "done" gives "handshake failure." and no summary, since no byte counts were
// logged. Process 200 shows the reverse order: its session was already replayed at "done", so the
// closing line finds nothing to fail.
TEST(BinkdRewriter, ASessionClosedWithoutItsDoneLineEndsAsFailed) {
  Rewriter r;
  r.Line(100, "call to 2:5020/100@fidonet");
  r.Line(100, "connected");
  r.Line(100, "session closed, quitting...");
  r.Line(200, "call to 2:5020/200@fidonet");
  r.Line(200, "done (to 2:5020/200@fidonet, OK, S/R: 0/0 (0/0 bytes))");
  r.Line(200, "session closed, quitting...");  // after "done": nothing more
  EXPECT_EQ(r.Texts(), (Texts{"calling 2:5020/100@fidonet", "\xFE outgoing call: CONNECT binkp",
                              "handshake failure.", "calling 2:5020/200@fidonet",
                              "\xFE 2:5020/200, bytes 0/0, time 0:00:01"}));
}

// Such a connection has no session to belong to, so it must leave the slots without being replayed
// as one. These checks see only that; how leftovers look in the self-log is covered by the
// leftovers test below.
TEST(BinkdRewriter, ConnectionsAStoppedServerManagerLeftWaitingGoToTheSelfLog) {
  Rewriter r;
  r.Line(10, "incoming from 10.0.0.1 (35081)");
  r.Line(10, "got signal #15.");
  EXPECT_EQ(r.slots().heldSlots, 0u);
  EXPECT_TRUE(r.replayed.empty());
}

// The month name is matched with its case, and whatever does not match gives 12. The short "+ 1"
// shows that missing columns are simply left out: day "1", month 12 by default, and neither a time
// nor the closing space, so the usual 15 characters hold for complete lines only.
TEST(BinkdRewriter, DatePrefixTakesTheMonthByItsExactName) {
  struct Case {
    std::string line;
    std::string prefix;
  } cases[] = {
      {"+ 16 Dec 04:55:28 [1] x", "16/12 04:55:28 "},
      {"  03 Jan 00:00:01 [1] x", "03/01 00:00:01 "},
      {"- 29 Feb 23:59:59 [1] x", "29/02 23:59:59 "},
      {"  01 jan 12:00:00 [1] x", "01/12 12:00:00 "},  // not "Jan": December
      {"  01 Xyz 12:00:00 [1] x", "01/12 12:00:00 "},
      {"+ 1", "1/12"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailerDatePrefix(c.line), c.prefix) << c.line;
}

// Process 200 ends first and so comes out first, although 100 called earlier. Each line keeps its
// own time, which makes the replay step back from 10:00:04 to 10:00:00 between the sessions. The
// summary's 0:00:01 is not measured: the second session spans five seconds and shows the same.
TEST(BinkdRewriter, InterleavedProcessesComeOutInTheOrderOfTheirEndLines) {
  Rewriter r;
  r.Line(100, "call to 2:5020/1@fidonet", "10:00:00");
  r.Line(200, "call to 2:5020/2@fidonet", "10:00:01");
  r.Line(100, "connected", "10:00:02");
  r.Line(200, "connected", "10:00:03");
  r.Line(200, "done (to 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:04");
  r.Line(100, "done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:05");
  EXPECT_EQ(r.replayed,
            (Texts{"16/12 10:00:01 calling 2:5020/2@fidonet",
                   "16/12 10:00:03 \xFE outgoing call: CONNECT binkp",
                   "16/12 10:00:04 \xFE 2:5020/2, bytes 0/0, time 0:00:01",
                   "16/12 10:00:00 calling 2:5020/1@fidonet",
                   "16/12 10:00:02 \xFE outgoing call: CONNECT binkp",
                   "16/12 10:00:05 \xFE 2:5020/1, bytes 0/0, time 0:00:01"}));
  EXPECT_EQ(r.slots().heldSlots, 0u);
}

TEST(BinkdRewriter, IncomingConnectionsAreHandedToTheSessionFromTheirAddress) {
  Rewriter r;
  // The server manager (10) logs two connections before either session
  // process speaks; each session takes the ring of its own caller.
  r.Line(10, "incoming from 10.0.0.1 (35081)", "10:00:00");
  // Process 21 speaks first but belongs to the second connection. Handing out rings simply in
  // order of arrival would give it the 10:00:00 of the other caller, which the expected times
  // would show.
  r.Line(10, "incoming from 10.0.0.2 (35082)", "10:00:01");
  r.Line(21, "incoming session with host2.example [10.0.0.2]", "10:00:02");
  r.Line(20, "incoming session with 10.0.0.1", "10:00:03");
  r.Line(20, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:04");
  r.Line(21, "done (from 2:5020/2@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:05");
  EXPECT_EQ(r.replayed,
            (Texts{"16/12 10:00:00 ring detected: [RING]",
                   "16/12 10:00:03 \xFE incoming call: CONNECT binkp",
                   "16/12 10:00:04 \xFE 2:5020/1, bytes 0/0, time 0:00:01",
                   "16/12 10:00:01 ring detected: [RING]",
                   "16/12 10:00:02 \xFE incoming call: CONNECT binkp",
                   "16/12 10:00:05 \xFE 2:5020/2, bytes 0/0, time 0:00:01"}));
  // The server manager's process must hold nothing either, once both of its connections have been
  // taken over.
  EXPECT_EQ(r.slots().heldSlots, 0u);
}

// The session's ring keeps the 10:00:00 of the server manager's line, and the connection line
// takes the time of "session with". Process 30 names a peer that is not waiting, and the check on
// the result is that 20 still ends with its own ring and connection.
TEST(BinkdRewriter, OldSessionWithLineTakesOverTheConnectionItNames) {
  Rewriter r;
  r.Line(10, "incoming from f1.example (10.0.0.1)", "10:00:00");
  r.Line(20, "session with f1.example (10.0.0.1)", "10:00:01");
  // A second "session with" must not steal the slot now owned by 20.
  r.Line(30, "session with f9.example (10.0.0.9)", "10:00:01");
  r.Line(20, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:02");
  EXPECT_EQ(r.replayed, (Texts{"16/12 10:00:00 ring detected: [RING]",
                               "16/12 10:00:01 \xFE incoming call: CONNECT binkp",
                               "16/12 10:00:02 \xFE 2:5020/1, bytes 0/0, time 0:00:01"}));
}

TEST(BinkdRewriter, LeftoversGoToTheSelfLogAndAreFreed) {
  Rewriter r;
  TempDir dir;
  SelfLog& log = r.ctx().selfLog;
  // The self-log goes to a file in a temporary directory, so that its exact bytes can be read
  // back. dir has to live until the file has been read.
  log.fileName = dir.str() + "self.log";
  log.bound = true;
  log.level = 3;
  log.keepCp866 = true;  // the lines as the stage makes them
  r.Line(100, "call to 2:5020/1@fidonet");
  r.Line(100, "connected");
  // A closing line from a process with no session must leave no slot behind: only [100] appears as
  // a group in the report.
  r.Line(200, "session closed, quitting...");
  ReportBinkdLeftovers(r.slots(), r.fx.scan.diagnostics);
  std::string text = ReadFile(log.fileName);
  std::vector<std::string> lines;
  // Takes the lines ended by a newline and cuts a 15-character time stamp from each. A line
  // shorter than that would make the unsigned length wrap round, so the stamp must be there in
  // full.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start + 15, end - start - 15));  // without the time stamp
  // The leading bytes are CP866 box-drawing characters forming a tree: \xC3 starts a held line
  // that has another below it, \xC0 the last one of the process.
  EXPECT_EQ(lines, (Texts{"\xC2 (2/2) BinkD memory leaks", "\xC3 [100]",
                          "\xC3\xC4\xC4 16/12 04:55:28 calling 2:5020/1@fidonet",
                          "\xC0\xC4\xC4 16/12 04:55:28 \xFE outgoing call: CONNECT binkp"}));
  EXPECT_EQ(r.slots().heldSlots, 0u);
  EXPECT_TRUE(r.replayed.empty());
}

TEST(BinkdRewriter, SlotsOfProcessesThatNeverEndStayBounded) {
  Rewriter r;
  // 3000 processes with one line each go well past the limit of 1024 held slots. The vector may be
  // one longer than the held count, hence 1025.
  for (int pid = 1; pid <= 3000; ++pid) r.Line(pid, "call to 2:5020/1@fidonet");
  EXPECT_LE(r.slots().heldSlots, 1024u);
  EXPECT_LE(r.slots().slots.size(), 1025u);
  // One process alone must not outgrow the bound on lines either: each of these 150000 lines adds
  // at least a file line, against a limit of 100000. Which lines give way is not checked, only the
  // count.
  for (int i = 0; i < 150000; ++i) r.Line(7, "rcvd: x (1, 1.00 CPS, 2:5020/1)");
  EXPECT_LE(r.slots().heldLines, 100000u);
  // A reset has to bring both counters back to zero together with the slots, or later sessions
  // would start with part of the bounds used up.
  ResetBinkdSlots(r.slots(), r.fx.scan.diagnostics);
  EXPECT_EQ(r.slots().heldSlots, 0u);
  EXPECT_EQ(r.slots().heldLines, 0u);
}

// A busy server leaves many connections that never became sessions waiting;
// each session still takes the oldest waiting connection of its own peer,
// named by the note's first word or in brackets, whatever its peer text.
TEST(BinkdRewriter, ManyWaitingConnectionsStillGoToTheirOwnSessions) {
  Rewriter r;
  for (int i = 0; i < 1500; ++i)
    r.Line(10, "incoming from 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + " (4000)",
           "09:00:00");
  r.Line(10, "incoming from 10.0.0.1 (35081)", "10:00:00");
  r.Line(10, "incoming from f2.example (10.0.0.2)", "10:00:01");
  // A second connection from the same address: process 20 must take the one of 10:00:00 and leave
  // this one, of 10:00:02, for process 23.
  r.Line(10, "incoming from 10.0.0.1 (35083)", "10:00:02");
  // The stray bracket in the peer's name must not upset the matching; process 22 gives the same
  // text and has to find this ring.
  r.Line(10, "incoming from odd)peer (1)", "10:00:03");
  r.Line(21, "incoming session with f2.example [10.0.0.2]", "10:00:04");
  r.Line(20, "incoming session with 10.0.0.1", "10:00:05");
  r.Line(22, "incoming session with odd)peer", "10:00:06");
  // The end lines come in the order 20, 21, 22 while the sessions began as 21, 20, 22, so the
  // expected list follows the ends and its times jump about.
  for (int pid : {20, 21, 22}) r.Line(pid, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:07");
  r.Line(23, "incoming session with 10.0.0.1", "10:00:08");
  r.Line(23, "done (from 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))", "10:00:09");
  const std::string call = " \xFE incoming call: CONNECT binkp";
  const std::string summary = " \xFE 2:5020/1, bytes 0/0, time 0:00:01";
  EXPECT_EQ(r.replayed, (Texts{"16/12 10:00:00 ring detected: [RING]", "16/12 10:00:05" + call,
                               "16/12 10:00:07" + summary, "16/12 10:00:01 ring detected: [RING]",
                               "16/12 10:00:04" + call, "16/12 10:00:07" + summary,
                               "16/12 10:00:03 ring detected: [RING]", "16/12 10:00:06" + call,
                               "16/12 10:00:07" + summary, "16/12 10:00:02 ring detected: [RING]",
                               "16/12 10:00:08" + call, "16/12 10:00:09" + summary}));
}

// The lines of a session that ended are handed out and no longer held; if
// they still counted, a long log would reach the bound on held lines and
// every session in progress would go to the self-log instead of the store.
TEST(BinkdRewriter, LinesOfEndedSessionsNoLongerCountAsHeld) {
  Rewriter r;
  // Three lines per session make 120000 in all, past the limit of 100000 if ended sessions went on
  // counting. Clearing replayed on each round leaves Texts() at the end with just the lines of the
  // last, open session.
  for (int pid = 1; pid <= 40000; ++pid) {
    r.Line(pid, "call to 2:5020/1@fidonet");
    r.Line(pid, "connected");
    r.Line(pid, "done (to 2:5020/1@fidonet, OK, S/R: 0/0 (0/0 bytes))");
    r.replayed.clear();
  }
  EXPECT_EQ(r.slots().heldLines, 0u);
  r.Line(50000, "call to 2:5020/2@fidonet");
  r.Line(50000, "connected");
  // The open session must still sit in its slot with both of its lines: had the bound been thought
  // reached, it would have been pushed out and Texts() would come back without them.
  EXPECT_EQ(r.slots().heldSlots, 1u);
  EXPECT_EQ(r.Texts(), (Texts{"calling 2:5020/2@fidonet", "\xFE outgoing call: CONNECT binkp"}));
}

}  // namespace
}  // namespace qorva::test
