// Third-mailer ("GPM") lines: each line rewritten alone, the address line
// that waits for the remote's software, and whole sessions through the scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/third_mailer_stage.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// "M 16 Dec 04:55:28 GPM  TEXT": the text starts in column 24.
std::string Gpm(char mark, const std::string& text) {
  // The mark takes one character and the fixed part 22, so 23 characters stand before the text. A
  // prefix of another length would move the text out of its column.
  return std::string(1, mark) + " 16 Dec 04:55:28 GPM  " + text;
}

// Table test: each row goes alone through RewriteThirdMailerLine, and the whole output is
// compared, so a changed space or comma in the rewritten form fails its row.
TEST(ThirdMailer, RewritesEachKindOfLine) {
  struct Case {
    char mark;
    std::string text;
    std::string expected;  // without the "16/12 04:55:28 " prefix; empty: dropped
  } cases[] = {
      {' ', "Password protected session", "password protected session"},
      {' ', "Sysop: Ivan Petrov", "sysop: Ivan Petrov"},
      {' ', "Incoming call: CONNECT 28800/ARQ", "\xFE incoming call:CONNECT 28800/ARQ"},
      {' ', "Outgoing call: CONNECT 33600", "\xFE outgoing call:CONNECT 33600"},
      {'>', "2:5020/1, In/Out 30000/34000, Time 0:01:11",
       "\xFE 2:5020/1, In/Out 30000/34000, Time 0:01:11"},
      {' ', "Answering. Waiting for carrier.", "\xFE incoming call: CONNECT 1"},
      {' ', "RING detected", "ring detected: [RING]"},
      {' ', "Ring #2", "ring detected: [RING]"},
      {' ', "ReceiverSync: ExternMail", "! running"},
      {' ', "Human caller", "human caller."},
      {' ', "Process finished. Exit code is:  3", "returned to t-mail with errorlevel 3"},
      {' ', "Password mismatch", "password mismatch: received"},
      {' ', "Password error", "password mismatch: received"},
      {' ', "Main address 2:5020/1", "? unlisted nodes"},
      {' ', "Calling 2:5020/1 [+7-095-1234567]: Attempt 1",
       "calling 2:5020/1, [+7-095-1234567] Attempt 1"},
      {' ', "Calling 2:5020/4: Attempt 1", "calling 2:5020/4, [0] Attempt 1"},
      {' ', "Call cancelled", "modem reports: <NO CARRIER>"},
      {' ', "6 rings, no answer", "modem reports: <NO CARRIER>"},
      {' ', "Remote address: 2:5020/1@fidonet", ""},
      {' ', "FTS-0001 session", ""},
      {' ', "Remote software: T-Mail 2608", "T-Mail 2608"},
      {'+', "HYD16 S    00000064.out, 34000, OK: 0:33, 1030 cps",
       "HS-16 00000064.out 34000 OK: 0:33, 1030 cps"},
      {'-', "JAN16 R    a.pkt, 100, OK: 0:01, 100 cps", "JR-16 a.pkt 100 OK: 0:01, 100 cps"},
      {'+', "ZMO16 R    note.txt, 500, OK: 0:00, 500 cps",
       "ZR-16,1k note.txt 500 OK: 0:01, 500 cps"},
      {'+', "DZA16 S    a.zip, 9, OK: 0:09, 1 cps", "ZS-16,Dir,8k a.zip 9 OK: 0:09, 1 cps"},
      {'+', "ZAP16 S    a.zip, 9, OK: 0:09, 1 cps", "ZS-16,Zap,8k a.zip 9 OK: 0:09, 1 cps"},
      {'-', "ZMO16 R    big.zip, 99999, cancelled at 1024: carrier lost",
       "ZR-16,1k big.zip 99999 cancelled at pos 1024"},
      {'+', "", ""},
      {' ', "Establishing Hydra session", "handshake: EMSI, protocol: Hydra,"},
      {' ', "Handshake failed", "handshake failure."},
      {' ', "Timeout. No carrier.", "handshake failure."},
      {' ', "Answer cancelled", "handshake failure."},
      {' ', "External mailer session completed", "returned to t-mail with errorlevel"},
      {' ', "External mailer session started", "detected"},
      {'=', "CONNECT 33600/ARQ", "modem reports: <CONNECT 33600/ARQ>"},
      {'=', "NO DIALTONE", "modem reports: <NO DIALTONE>"},
      {'=', "BUSY", "modem reports: <BUSY>"},
      {'=', "OK", ""},
      {' ', "CONNECT 33600", ""},  // a modem response only with mark "="
      {' ', "Something else", ""},
  };
  for (const auto& c : cases) {
    // A new fixture for each row keeps the state in logs.third from passing between rows. With a
    // shared one, the address of the "Remote address" row would still wait when "Remote software:
    // T-Mail 2608" is read, and that row expects the bare software text.
    LogsFixture fx;
    std::string out = RewriteThirdMailerLine(fx.ctx().logs.third, fx.ctx().logs.patterns, Gpm(c.mark, c.text));
    // A dropped line gives a wholly empty string, not a time with nothing behind it. For the
    // others the date "16 Dec" has become "16/12".
    std::string expected = c.expected.empty() ? "" : "16/12 04:55:28 " + c.expected;
    EXPECT_EQ(out, expected) << c.mark << c.text;
  }
}

TEST(ThirdMailer, AddressLineWaitsForTheRemotesSoftware) {
  // One fixture serves the whole test, because the waiting address has to survive from one call to
  // the next.
  LogsFixture fx;
  auto rewrite = [&](const std::string& text) {
    std::string out = RewriteThirdMailerLine(fx.ctx().logs.third, fx.ctx().logs.patterns, Gpm(' ', text));
    // "16/12 04:55:28 " is 15 characters long and is cut off. An empty result is returned as it
    // is, since substr(15) on an empty string would throw.
    return out.empty() ? out : out.substr(15);
  };
  // The software line completes the address line.
  EXPECT_EQ(rewrite("Remote address: 2:5020/1@fidonet"), "");
  EXPECT_EQ(rewrite("Remote software: T-Mail 2608"), "2:5020/1@fidonet, using T-Mail 2608");
  // FTS-0001 before the address gives the address line at once; a later
  // software line gives a second one.
  ClearThirdMailerPending(fx.ctx().logs.third);
  EXPECT_EQ(rewrite("FTS-0001 session"), "");
  // The FTS-0001 line itself stands in the place of the software name.
  EXPECT_EQ(rewrite("Remote address: 2:5020/2"), "2:5020/2, using FTS-0001 session");
  // Giving the address does not use it up: it stays in logs.third until ClearThirdMailerPending is
  // called.
  EXPECT_EQ(rewrite("Remote software: Frontdoor 2.26"), "2:5020/2, using Frontdoor 2.26");
}

TEST(ThirdMailer, SessionsThroughTheScan) {
  LogsFixture fx;
  // Both settings are switched on before the scan, because the rows below also compare sysop and
  // mailer texts.
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;
  fx.WriteLog(ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/third/gpm.log"));
  ScanLog(fx.ctx());

  // One row for each stored session, in stored order. The rows are filled by position, so a new
  // field needs its value at the same place in every row.
  struct Expected {
    int16_t node;
    uint16_t flags;
    int protocol;
    int32_t speed;
    int32_t received;
    int32_t sent;
    // Seconds, and not the span from start to end: the first session runs from 10:00:00 to
    // 10:01:41, which is 101 seconds, but was online for 71.
    int32_t online;
    const char* start;
    const char* end;
    // The sessions that moved no bytes expect -1 here and 0 in maxCps.
    int16_t minCps;
    int16_t maxCps;
    const char* sysop;
    const char* mailer;
  } expected[] = {
      {1, kEmsi | kProtected | kSuccess, kProtocolHydra, 33600, 30000, 34000, 71,
       "16/12 10:00:00", "16/12 10:01:41", 1000, 1030, "Ivan Petrov", "T-Mail 2608/ZMH"},
      // The file logged with 0:00 counts with one second: 500 cps.
      {2, kIncoming | kSuccess, kProtocolNone, 28800, 500, 0, 36, "16/12 11:00:00",
       "16/12 11:00:41", 500, 500, "", "FTS-0001 session"},
      {3, 0, kProtocolNone, 0, 0, 0, 0, "16/12 12:00:00", "16/12 12:00:45", -1, 0, "", ""},
      {4, 0, kProtocolNone, 0, 0, 0, 0, "16/12 12:10:00", "16/12 12:10:20", -1, 0, "", ""},
  };
  // kBadPassword and kBinkp are set in no row; having them in the mask proves that they stay
  // clear. The protocol is also taken from the flags, but is compared separately through
  // SessionProtocol.
  const uint16_t kMask = kEmsi | kProtected | kSuccess | kIncoming | kBadPassword | kBinkp;
  std::vector<SessionRecord> stored = fx.Stored();
  // A differing count must stop the test here, since the loop uses the index of a stored session
  // to read the expected rows and could run past their end.
  ASSERT_EQ(stored.size(), std::size(expected));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const SessionRecord& r = stored[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.remote.zone, 2);
    EXPECT_EQ(r.remote.net, 5020);
    EXPECT_EQ(r.remote.node, e.node);
    EXPECT_EQ(r.flags & kMask, e.flags);
    EXPECT_EQ(SessionProtocol(r.flags), e.protocol);
    EXPECT_EQ(r.speed, e.speed);
    EXPECT_EQ(r.received, e.received);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.online, e.online);
    // The row's text has no year, so it goes through the fixture's Time to become comparable with
    // the stored value.
    EXPECT_EQ(r.startTime, fx.Time(e.start));
    EXPECT_EQ(r.endTime, fx.Time(e.end));
    EXPECT_EQ(r.minCps, e.minCps);
    EXPECT_EQ(r.maxCps, e.maxCps);
    EXPECT_EQ(r.sysop, e.sysop);
    EXPECT_EQ(r.mailer, e.mailer);
  }
}

}  // namespace
}  // namespace qorva::test
