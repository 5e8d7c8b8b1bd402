// The T-Mail parser alone: each line in, the event it stands for.
#include <gtest/gtest.h>

#include <string>

#include "logs/log_events.h"
#include "logs/records.h"
#include "logs/tmail_parser.h"
#include "logs/tmail_patterns.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// Feeds single T-Mail log lines to a parser and checks whether each is accepted and which event it
// gives. Each call of Parse builds a new parser on the fixture's patterns, settings and clock, so
// nothing a parser remembers passes from line to line, while a change made in the fixture reaches
// later calls. The result keeps acceptance apart from the event, because a dated line with unknown
// text is accepted and still gives kNone. The tests go from the kind of event to the figures
// inside it, then to texts replaced by a language file.
struct Parsed {
  bool ok = false;
  LogEvent event;
};

// The fixture must outlive the call and holds what lines share: set its statistics switches or
// patterns before calling, as the parser is built here and gone on return.
Parsed Parse(LogsFixture& fx, const std::string& line) {
  TmailParser parser(fx.ctx().logs.patterns, fx.ctx().config, fx.ctx().logs.clock);
  Parsed out;
  out.ok = parser.Feed(line, out.event);
  return out;
}

TEST(TmailParser, EachKindOfLine) {
  LogsFixture fx;
  fx.ctx().config.settings.statistics.sysop = true;
  // The texts carry no date; the loop puts the same one in front of each, so a row differs from
  // the others by its text alone.
  struct Case {
    std::string text;
    EventKind kind;
  } cases[] = {
      {"Calling 2:5020/1 (Some Node)", EventKind::kCall},
      {"Polling 2:5020/1", EventKind::kCall},
      {"Trying 2:5020/1", EventKind::kCall},
      {"RING detected: [RING]", EventKind::kRing},
      {"\xFE Incoming call: CONNECT 33600", EventKind::kIncomingConnect},
      {"\xFE Outgoing call: CONNECT 33600", EventKind::kOutgoingConnect},
      {"\xFE 2:5020/1, bytes 10/20, time 0:01:00", EventKind::kSummary},
      {"Handshake failure. Timeout", EventKind::kHandshakeFailure},
      {"Handshake: EMSI, protocol: ZedZap,", EventKind::kHandshake},
      {"Password mismatch: received 'x'", EventKind::kPasswordMismatch},
      {"Password protected session", EventKind::kProtected},
      {"? Unlisted node 2:5020/1", EventKind::kUnlisted},
      {"Human caller.", EventKind::kHumanCaller},
      {"Synchronizing system clock.", EventKind::kClockSync},
      {"! Running tosser.exe", EventKind::kExternalRun},
      {"Exiting with errorlevel 3", EventKind::kExiting},
      {"Returned to T-Mail with errorlevel 0", EventKind::kExternalReturned},
      {"Leaving terminal emulator", EventKind::kTerminalLeft},
      {"Entering terminal emulator", EventKind::kTerminalEntered},
      {"Modem reports: <BUSY>", EventKind::kModem},
      {"*** Restoring from crash ***", EventKind::kCrashRestore},
      {"Detected FrontDoor session", EventKind::kDetected},
      {"Sysop: John Doe", EventKind::kSysop},
      {"T-Mail starting after normal shutdown", EventKind::kStarted},
      {"ZS-1k FILE.ZIP 100 OK: 0:01, 100 cps", EventKind::kFile},
      {"Something else entirely", EventKind::kNone},
      // The patterns hold whatever the case of the line, anywhere or in
      // front; a pattern cut short by the line's end is no match.
      {"HANDSHAKE FAILURE. Timeout", EventKind::kHandshakeFailure},
      {"*** RESTORING From CRASH ***", EventKind::kCrashRestore},
      {"T-Mail 2.6 STARTING AFTER NORMAL SHUTDOWN", EventKind::kStarted},
      {"*** Restoring from cras", EventKind::kNone},
      {"Handshak", EventKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = Parse(fx, "16/12 10:00:00 " + c.text);
    // Checked for the kNone rows too: unknown text behind a good date is no refusal. A failure
    // here leaves the test, so later rows do not run.
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.event.kind, c.kind);
    EXPECT_EQ(p.event.time, fx.Time("16/12 10:00:00"));
  }
}

TEST(TmailParser, LinesOutsideTheSyntaxGiveNoEvent) {
  LogsFixture fx;
  // These fail before their text matters: an empty line, a date with nothing behind it, a long
  // line with no date, and day 96, although "Calling" alone would be a known text.
  for (const char* line : {"", "16/12 10:00:00 ", "garbage line that is long enough", "96/12 10:00:00 Calling"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(Parse(fx, line).ok);
  }
}

TEST(TmailParser, FiguresOfTheLines) {
  LogsFixture fx;
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;

  // Each later assignment replaces the whole event, so no field checked below is left over from an
  // earlier line.
  LogEvent e = Parse(fx, "16/12 10:00:00 2:5020/1@fidonet, using T-Mail 2608").event;
  EXPECT_TRUE(e.addressLead && e.addressOk && e.hasMailer);
  EXPECT_EQ(e.address, (FtnAddress{2, 5020, 1, 0}));
  EXPECT_EQ(e.mailer, "T-Mail 2608");

  // A leading digit only marks a possible address; addressLead without addressOk tells that
  // reading it failed.
  e = Parse(fx, "16/12 10:00:00 2 cats and no address").event;
  EXPECT_TRUE(e.addressLead);
  EXPECT_FALSE(e.addressOk);

  // The space after \xFE also ends the hex escape; a digit directly behind it would be taken into
  // the character's code.
  e = Parse(fx, "16/12 10:00:00 \xFE 2:5020/7, bytes 1200/3400, time 1:02:03").event;
  EXPECT_TRUE(e.summaryValid && e.hasAddress);
  EXPECT_EQ(e.address, (FtnAddress{2, 5020, 7, 0}));
  EXPECT_EQ(e.received, 1200);
  EXPECT_EQ(e.sent, 3400);
  // 1:02:03 is 3600 + 120 + 3 = 3723 seconds.
  EXPECT_EQ(e.online, 3723);

  // The speed stops at the first slash, and a word in place of the number can stand for a special
  // speed, as binkp does.
  e = Parse(fx, "16/12 10:00:00 \xFE Incoming call: CONNECT 33600/ARQ/V34").event;
  EXPECT_EQ(e.speed, 33600);
  e = Parse(fx, "16/12 10:00:00 \xFE Incoming call: CONNECT binkp").event;
  EXPECT_EQ(e.speed, kSpeedBinkp);

  e = Parse(fx, "16/12 10:00:00 Handshake: EMSI, protocol: Hydra/HDX,").event;
  EXPECT_EQ(e.flags, kEmsi);
  EXPECT_EQ(e.protocol, kProtocolHydraHdx);

  // The answer is sorted by outcome, not by wording: a lost carrier counts as busy, just as a call
  // that got no line.
  e = Parse(fx, "16/12 10:00:00 Modem reports: <NO CARRIER>").event;
  EXPECT_EQ(e.modem, ModemAnswer::kBusy);
  e = Parse(fx, "16/12 10:00:00 Modem reports: <CONNECT 2400>").event;
  EXPECT_EQ(e.modem, ModemAnswer::kConnect);

  e = Parse(fx, "16/12 10:00:00 ! Running freq.exe FILE.REQ").event;
  EXPECT_TRUE(e.request);

  e = Parse(fx, "16/12 10:00:00 Sysop: John Doe").event;
  EXPECT_TRUE(e.hasSysop);
  EXPECT_EQ(e.sysop, "John Doe");
}

TEST(TmailParser, FileLines) {
  LogsFixture fx;
  // The letter behind the protocol's first one gives the direction: S is sent, R is received. The
  // shown name drops the path but keeps its case.
  struct Case {
    std::string text;
    FileOutcome outcome;
    bool inbound;
    const char* shown;
    int64_t size, bytes;
    int32_t rate;
    int64_t seconds;
    bool done;
  } cases[] = {
      {"ZS-1k C:\\OUT\\Big.ZIP 1000 OK: 1:05, 15 cps", FileOutcome::kMoved, false, "Big.ZIP", 1000, 1000, 15, 65, true},
      {"ZR-1k Big.ZIP 1000 (400) OK: 0:10, 60 cps", FileOutcome::kMoved, true, "Big.ZIP", 1000, 600, 60, 10, true},
      {"HR-8k Skip.ZIP 500 skipped", FileOutcome::kMoved, true, "Skip.ZIP", 500, -500, 0, 1, false},
      {"JS-16 Gone.ZIP - broken", FileOutcome::kMoved, false, "Gone.ZIP", -1, -1, 0, 1, false},
      {"ZS-1k Half.ZIP 1000 cancelled at pos 10", FileOutcome::kCancelled, false, "", 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogEvent e = Parse(fx, "16/12 10:00:00 " + c.text).event;
    ASSERT_EQ(e.kind, EventKind::kFile);
    EXPECT_EQ(e.outcome, c.outcome);
    // For a cancelled file only the kind and outcome are compared, so the remaining figures in its
    // row are fillers and promise nothing about the event.
    if (c.outcome != FileOutcome::kMoved) continue;
    EXPECT_EQ(e.inbound, c.inbound);
    EXPECT_EQ(e.shownName, c.shown);
    EXPECT_EQ(e.size, c.size);
    // A resumed file counts from its offset: 1000 (400) gives 600 bytes. A skipped file carries
    // its size negated, 500 as -500, and one with no size logged has -1 in both fields.
    EXPECT_EQ(e.bytes, c.bytes);
    EXPECT_EQ(e.rate, c.rate);
    // 1:05 gives 65 seconds; lines without a time give 1, not 0.
    EXPECT_EQ(e.seconds, c.seconds);
    EXPECT_EQ(e.done, c.done);
  }
}

// T-Mail's language file changes the texts the parser looks for.
TEST(TmailParser, TheLanguageFileChangesTheTexts) {
  LogsFixture fx;
  std::string bytes;
  // A language file is a run of strings, each closed by a zero byte and known by its position
  // alone, so the fillers are needed to bring the call text to place 16.
  for (int n = 1; n <= 20; ++n) bytes += (n == 16 ? std::string("Anrufe %s") : std::string("x")) + '\0';
  ApplyTmailLanguage(fx.ctx().logs.patterns, bytes);
  EXPECT_EQ(Parse(fx, "16/12 10:00:00 Anrufe 2:5020/1").event.kind, EventKind::kCall);
  // The new text replaces the built-in one instead of joining it, so the English line is still
  // accepted but no longer recognized.
  EXPECT_EQ(Parse(fx, "16/12 10:00:00 Calling 2:5020/1").event.kind, EventKind::kNone);
}

}  // namespace
}  // namespace qorva::test
