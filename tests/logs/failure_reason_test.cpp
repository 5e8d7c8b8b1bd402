// Failure reasons: what binkd 1.x, T-Mail and the third mailer log maps to
// one reason, and every failed session of a scanned log carries the reason
// its mailer gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/failure_reason.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// Several rows hold the words of more than one reason and so fix which one wins: "no AKAs in
// common domains or all AKAs are busy" is a missing common address, not a busy remote, and
// "Timeout. No carrier." is a timeout although <NO CARRIER> alone means hung up. A new pattern
// must leave these rows as they are.
TEST(FailureReason, MailerTextsMapToTheirReason) {
  struct Case {
    const char* text;
    FailureReason reason;
  };
  const Case cases[] = {
      // binkd 1.x, as it logs them (checked against a running binkd).
      {"`CRAM-MD5-babb2dadbdb1fa3de2313968eafc34ec': incorrect password", FailureReason::kWrongPassword},
      {"rerror: Bad password", FailureReason::kWrongPassword},
      {"Bad password", FailureReason::kWrongPassword},
      {"unexpected password from the remote: `PW204'", FailureReason::kWrongPassword},
      {"connection to 127.0.0.1:4711 failed: Connection refused", FailureReason::kConnectionRefused},
      {"connection to 2:5020/77@fidonet failed: Connection timed out", FailureReason::kTimeout},
      {"unable to connect: Connection timed out", FailureReason::kTimeout},
      {"connection to 10.0.0.1:24554 failed: No route to host", FailureReason::kConnectionRefused},
      {"connection to 10.0.0.1:24554 failed: Network is unreachable", FailureReason::kConnectionRefused},
      {"getaddrinfo failed: Name or service not known (-2)", FailureReason::kUnknownHost},
      {"nohost.example: unknown host", FailureReason::kUnknownHost},
      {"node.example, getaddrinfo error: Temporary failure in name resolution (-3)", FailureReason::kUnknownHost},
      {"got M_BSY: Too many servers", FailureReason::kRemoteBusy},
      {"too many servers", FailureReason::kRemoteBusy},
      {"rerror: Remote busy", FailureReason::kRemoteBusy},
      {"Secure AKA 2:5020/1@fidonet busy, drop the session", FailureReason::kRemoteBusy},
      {"no AKAs in common domains or all AKAs are busy", FailureReason::kNoCommonAddress},
      {"called 2:5020/9, but remote has no such AKA", FailureReason::kNoCommonAddress},
      {"timeout!", FailureReason::kTimeout},
      {"recv: connection closed by foreign host", FailureReason::kHungUp},
      {"recv: Connection reset by peer", FailureReason::kHungUp},
      {"send: Broken pipe", FailureReason::kHungUp},
      {"got signal #15.", FailureReason::kKilled},
      // T-Mail.
      {"Password mismatch: received \"********\"", FailureReason::kWrongPassword},
      {"Modem reports: <BUSY>", FailureReason::kRemoteBusy},
      {"Modem reports: <NO ANSWER>", FailureReason::kTimeout},
      {"Modem reports: <NO CARRIER>", FailureReason::kHungUp},
      {"Handshake failure.", FailureReason::kHandshakeFailed},
      {"Restoring from crash", FailureReason::kKilled},
      {"Exiting with errorlevel 3", FailureReason::kKilled},
      {"zs-1k NODEDIFF.A45 137413 cancelled at pos 65536", FailureReason::kKilled},
      // The third mailer.
      {"Handshake failed", FailureReason::kHandshakeFailed},
      {"Timeout. No carrier.", FailureReason::kTimeout},
      // A detailed text behind a general one wins.
      {"Handshake failure. connection refused", FailureReason::kConnectionRefused},
      {"Modem reports: <NO ANSWER> unknown host", FailureReason::kUnknownHost},
      // Nothing a failure is made of.
      {"Modem reports: <NO DIALTONE>", FailureReason::kNone},
      {"unexpected password digest from the remote", FailureReason::kNone},
      {"", FailureReason::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFailure(c.text), c.reason) << c.text;
  }
  // Each name is read back as its reason, so a note keeps the reason.
  for (int r = 1; r <= kFailureReasonCount; ++r) {
    // The loop starts at 1 and includes kFailureReasonCount, so a reason added within that range
    // is tested here without a change, and its name must then be a text that ClassifyFailure
    // recognizes.
    const auto reason = static_cast<FailureReason>(r);
    // ClassifyFailure answers kNone for a text it does not know; kOther is what NoteSessionFailure
    // makes of such a text, so its name need not be read back.
    if (reason == FailureReason::kOther) continue;
    EXPECT_EQ(ClassifyFailure(FailureReasonName(reason)), reason) << r;
  }
}

// A recognized text is replaced by fixed words, which is how a password quoted in it gets lost.
// Only a text without a known reason is kept, trimmed of outer spaces and cut to
// kFailureTextLength.
TEST(FailureReason, NotesKeepNoPasswordAndStayShort) {
  EXPECT_EQ(FailureNote("`s3cr3t-old': incorrect password"), "wrong password");
  EXPECT_EQ(FailureNote("unexpected password from the remote: `PW204'"), "wrong password");
  EXPECT_EQ(FailureNote("  Modem reports: <NO DIALTONE>  "), "Modem reports: <NO DIALTONE>");
  EXPECT_EQ(FailureNote(std::string(200, 'x')).size(), kFailureTextLength);
  // A remote's message in UTF-8: in code page 866, never cut inside a character.
  std::string russian;
  // Each letter takes two bytes in UTF-8 and one in code page 866, where it is 0xA6. The 60
  // letters must fill the note behind the 8 characters of "rerror: ", which holds while
  // kFailureTextLength is at most 68.
  for (int i = 0; i < 60; ++i) russian += "ж";
  // The limit counts bytes after the conversion. Cutting the UTF-8 text first would leave only
  // about half as many letters.
  EXPECT_EQ(FailureNote("rerror: " + russian), "rerror: " + std::string(kFailureTextLength - 8, '\xA6'));

  SessionRecord r;
  r.flags = kBadPassword;
  // By its text alone this would be a failed handshake; the kBadPassword flag takes precedence
  // over whatever text is passed.
  NoteSessionFailure(r, "Handshake failure.");
  EXPECT_EQ(r.failureReason, FailureReason::kWrongPassword);
  NoteSessionFailure(r, "Modem reports: <NO DIALTONE>");
  EXPECT_EQ(r.failureReason, FailureReason::kWrongPassword);  // the remote's password failed it
  // The same record is used again without the flag, so each call has to replace the reason left by
  // the one before.
  r.flags = 0;
  NoteSessionFailure(r, "Modem reports: <NO DIALTONE>");
  EXPECT_EQ(r.failureReason, FailureReason::kOther);
  EXPECT_EQ(r.failureText, "Modem reports: <NO DIALTONE>");
  // An empty text clears both fields, so the text of the earlier failure does not stay behind in
  // the record.
  NoteSessionFailure(r, {});
  EXPECT_EQ(r.failureReason, FailureReason::kNone);
  EXPECT_EQ(r.failureText, "");
}

// Passes a record through its fixed-size byte form and back. kOther is used because it is the
// reason whose text has to survive along with it.
TEST(FailureReason, RecordKeepsTheReasonAndText) {
  SessionRecord r;
  r.failureReason = FailureReason::kOther;
  r.failureText = "Modem reports: <NO DIALTONE>";
  uint8_t bytes[SessionRecord::kSize];
  EncodeSession(r, bytes);
  SessionRecord back;
  DecodeSession(bytes, back);
  EXPECT_EQ(back.failureReason, FailureReason::kOther);
  EXPECT_EQ(back.failureText, r.failureText);
  // The index is the place of the reason in the encoded record and must follow any change of that
  // layout; the value has to stay above kFailureReasonCount for the check to mean anything.
  bytes[134] = 200;  // not a reason: read as other
  DecodeSession(bytes, back);
  EXPECT_EQ(back.failureReason, FailureReason::kOther);
}

// Four calls in one log: two fail on a modem report before any connection, one fails after
// connecting and one succeeds. Node 400 is called twice, so the reason of its failed call must not
// carry over to the good one.
TEST(FailureReason, TmailSessionsCarryTheReasonOfTheLineThatFailedThem) {
  LogsFixture fx;
  // The space behind \xFE also ends the escape: a hex escape takes in every hex digit that
  // follows, so "2:5020" directly behind it would lose its first digit to the escape.
  const std::vector<SessionRecord> sessions = fx.Extract({
      "09/12 09:01:43 Calling 2:5020/9999.1, Home Point",
      "09/12 09:02:03 Modem reports: <BUSY>",
      "09/12 10:00:00 Calling 2:5020/118, Kitezh BBS",
      "09/12 10:00:30 Modem reports: <CONNECT 33600/ARQ/V34>",
      "09/12 10:00:31 \xFE Outgoing call: CONNECT 33600/ARQ/V34",
      "09/12 10:00:35 2:5020/118@fidonet, using T-Mail 2600/Win32",
      "09/12 10:00:36 Password mismatch: received \"********\"",
      "09/12 10:00:37 Handshake failure.",
      "09/12 10:00:38 \xFE 2:5020/118, bytes 0/0, time 0:00:08",
      "09/12 11:00:00 Calling 2:5020/400, Olga's Point Hub",
      "09/12 11:00:20 Modem reports: <NO DIALTONE>",
      "09/12 12:00:00 Calling 2:5020/400, Olga's Point Hub",
      "09/12 12:00:30 Modem reports: <CONNECT 31200/ARQ/V34>",
      "09/12 12:00:31 \xFE Outgoing call: CONNECT 31200/ARQ/V34",
      "09/12 12:00:35 2:5020/400@fidonet, using binkd",
      "09/12 12:01:00 \xFE 2:5020/400, bytes 0/0, time 0:00:30",
  });
  // Stops the test on a wrong count, since the lines below index the vector.
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[0].failureReason, FailureReason::kRemoteBusy);
  // The "Handshake failure." line comes after the password mismatch in this session and must not
  // replace the more exact reason.
  EXPECT_EQ(sessions[1].failureReason, FailureReason::kWrongPassword);
  EXPECT_EQ(sessions[2].failureReason, FailureReason::kOther);
  EXPECT_EQ(sessions[2].failureText, "Modem reports: <NO DIALTONE>");
  // This session moved 0/0 bytes and still counts as a success, so an empty transfer alone gives
  // no failure reason.
  EXPECT_NE(sessions[3].flags & kSuccess, 0);
  EXPECT_EQ(sessions[3].failureReason, FailureReason::kNone);
}

TEST(FailureReason, BinkdSessionsCarryTheErrorBinkdLogged) {
  LogsFixture fx;
  fx.WriteLog(ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/binkd/binkd09.log"));
  ScanLog(fx.ctx());
  std::vector<std::pair<int, FailureReason>> got;
  // The node number is enough to tell the sessions apart, as each node occurs once in this log.
  for (const SessionRecord& r : fx.Stored()) got.emplace_back(r.remote.node, r.failureReason);
  const std::vector<std::pair<int, FailureReason>> expected = {
      {400, FailureReason::kUnknownHost},     {300, FailureReason::kNone},
      {500, FailureReason::kTimeout},         {600, FailureReason::kWrongPassword},
      {700, FailureReason::kHandshakeFailed},  // still open when the log ended: nothing said why
  };
  // Comparing whole vectors also checks the number of sessions and their order, which follows the
  // end of each session: 400 stands before 300 although 300 started first.
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace qorva::test
