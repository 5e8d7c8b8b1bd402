// Third-mailer ("GPM") lines: the event of each line, the address that
// waits for the remote's software, and whole sessions through the scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_text.h"
#include "logs/third_mailer_parser.h"
#include "logs_fixture.h"
#include "text_table_check.h"

namespace qorva::test {
namespace {

// "M 16 Dec 04:55:28 GPM  TEXT": the text starts in column 24.
std::string Gpm(char mark, const std::string& text) {
  return std::string(1, mark) + " 16 Dec 04:55:28 GPM  " + text;
}

// The event of one line in a few words; empty when the line gives none.
struct Reader {
  Reader() {
    fx.ctx().config.settings.statistics.sysop = true;
    fx.ctx().config.settings.statistics.mailer = true;
  }
  std::string Read(char mark, const std::string& text) {
    LogEvent event;
    if (!parser.Feed(Gpm(mark, text), event)) return "";
    EXPECT_EQ(event.time, fx.Time("16/12 04:55:28")) << text;
    EXPECT_EQ(std::string(event.failure), event.failureText) << text;
    return Describe(event);
  }
  LogsFixture fx;
  ThirdMailerParser parser{fx.ctx().config, fx.ctx().logs.clock};
};

// Every row of the text table carries a line the mailer writes; each must
// be taken by its own row, not by one in front of it nor by none.
TEST(ThirdMailer, EveryTextRowTakesItsOwnSample) {
  Reader r;
  ExpectRowsTakeTheirSamples(ThirdMailerTextRows(), ThirdMailerTextSample, ThirdMailerTextRowOf,
                             [&](std::string_view line) {
                               LogEvent event;
                               r.parser.Feed(line, event);
                             });
  EXPECT_EQ(ThirdMailerTextRowOf(Gpm(' ', "Some text no row takes")), -1);
  EXPECT_EQ(ThirdMailerTextRowOf(Gpm('=', "OK")), -1);
  EXPECT_EQ(ThirdMailerTextRowOf(""), -1);
}

TEST(ThirdMailer, EachKindOfLineGivesItsEvent) {
  struct Case {
    char mark;
    std::string text;
    std::string expected;  // empty: no event
  } cases[] = {
      {' ', "Password protected session", "protected"},
      {' ', "Sysop: Ivan Petrov", "sysop Ivan Petrov"},
      {' ', "Incoming call: CONNECT 28800/ARQ", "incoming 28800"},
      {' ', "Outgoing call: CONNECT 33600", "outgoing 33600"},
      {'>', "2:5020/1, In/Out 30000/34000, Time 0:01:11", "summary 2:5020/1 in 30000 out 34000"},
      {' ', "Answering. Waiting for carrier.", "incoming 1"},
      {' ', "RING detected", "ring"},
      {' ', "Ring #2", "ring"},
      {' ', "ReceiverSync: ExternMail", "run"},
      {' ', "Human caller", "human caller"},
      {' ', "Process finished. Exit code is:  3", "returned"},
      {' ', "Password mismatch", "password mismatch"},
      {' ', "Password error", "password mismatch"},
      {' ', "Main address 2:5020/1", "unlisted"},
      // The colon behind the phone number is no result: the call waits for
      // the modem.
      {' ', "Calling 2:5020/1 [+7-095-1234567]: Attempt 1", "call 2:5020/1"},
      {' ', "Calling 2:5020/4: Attempt 1", "call 2:5020/4"},
      {' ', "Call cancelled", "modem busy: NO CARRIER"},
      {' ', "6 rings, no answer", "modem busy: NO CARRIER"},
      {' ', "Remote address: 2:5020/1@fidonet", ""},
      {' ', "FTS-0001 session", ""},
      {' ', "Remote software: T-Mail 2608", "line"},  // no address before it
      {'+', "HYD16 S    00000064.out, 34000, OK: 0:33, 1030 cps", "out 00000064.out 34000 34000 1030cps 33s"},
      {'-', "JAN16 R    a.pkt, 100, OK: 0:01, 100 cps", "in a.pkt 100 100 100cps 1s"},
      // A transfer logged with no time took one second.
      {'+', "ZMO16 R    note.txt, 500, OK: 0:00, 500 cps", "in note.txt 500 500 500cps 1s"},
      {'+', "DZA16 S    a.zip, 9, OK: 0:09, 1 cps", "out a.zip 9 9 1cps 9s"},
      {'+', "ZAP16 S    a.zip, 9, OK: 0:09, 1 cps", "out a.zip 9 9 1cps 9s"},
      {'-', "ZMO16 R    big.zip, 99999, cancelled at 1024: carrier lost",
       "cancelled big.zip: big.zip 99999 cancelled at pos 1024"},
      {'-', "JAN16 R    requesting, 0, OK: 0:01, 0 cps", "request requesting"},
      {'+', "ZAP16 X    a.zip, 9, OK: 0:09, 1 cps", "line"},  // neither sent nor received
      {'+', "", ""},
      {' ', "Establishing Hydra session", "emsi handshake " + std::to_string(kProtocolHydra)},
      {' ', "Establishing ZedZap session", "emsi handshake " + std::to_string(kProtocolZedZap)},
      {' ', "Handshake failed", "failure: handshake failed"},
      {' ', "Timeout. No carrier.", "failure: handshake failed"},
      {' ', "Answer cancelled", "failure: handshake failed"},
      {' ', "External mailer session completed", "returned"},
      {' ', "External mailer session started", "detected"},
      {'=', "CONNECT 33600/ARQ", "modem connect: modem reports: <CONNECT 33600/ARQ>"},
      {'=', "NO DIALTONE", "modem busy: modem reports: <NO DIALTONE>"},
      {'=', "BUSY", "modem busy: modem reports: <BUSY>"},
      {'=', "OK", ""},
      {' ', "CONNECT 33600", ""},  // a modem response only with mark "="
      {' ', "Something else", ""},
  };
  for (const auto& c : cases) {
    Reader r;
    EXPECT_EQ(r.Read(c.mark, c.text), c.expected) << c.mark << c.text;
  }
}

TEST(ThirdMailer, TheAddressWaitsForTheRemotesSoftware) {
  Reader r;
  // The software line completes the address.
  EXPECT_EQ(r.Read(' ', "Remote address: 2:5020/1@fidonet"), "");
  EXPECT_EQ(r.Read(' ', "Remote software: T-Mail 2608"), "addr 2:5020/1 using T-Mail 2608");
  // FTS-0001 before the address gives the address at once; a later
  // software line gives it a second time.
  r.parser.SessionEnded();
  EXPECT_EQ(r.Read(' ', "FTS-0001 session"), "");
  EXPECT_EQ(r.Read(' ', "Remote address: 2:5020/2"), "addr 2:5020/2 using FTS-0001 session");
  EXPECT_EQ(r.Read(' ', "Remote software: Frontdoor 2.26"), "addr 2:5020/2 using Frontdoor 2.26");
  // A session's texts do not reach the next session.
  r.parser.SessionEnded();
  EXPECT_EQ(r.Read(' ', "Remote software: Frontdoor 2.26"), "line");
}

TEST(ThirdMailer, SessionsThroughTheScan) {
  LogsFixture fx;
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;
  fx.WriteLog(ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/third/gpm.log"));
  ScanLog(fx.ctx());

  struct Expected {
    int16_t node;
    uint16_t flags;
    int protocol;
    int32_t speed;
    int32_t received;
    int32_t sent;
    int32_t online;
    const char* start;
    const char* end;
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
  const uint16_t kMask = kEmsi | kProtected | kSuccess | kIncoming | kBadPassword | kBinkp;
  std::vector<SessionRecord> stored = fx.Stored();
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
