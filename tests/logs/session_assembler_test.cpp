// The session assembler alone: events in, session and file records out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/log_events.h"
#include "logs/records.h"
#include "logs/scan_pipe.h"
#include "logs/session_assembler.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// Keeps what the assembler hands over in order of arrival, so a test can check whole records after
// feeding. File pushes to files and fileNodes together, so one index names the same file in both;
// the two times it also gets are dropped.
struct Records final : SessionSink {
  void Session(const SessionRecord& record) override { sessions.push_back(record); }
  void File(const FtnAddress& remote, const FileRecord& file, int32_t, int32_t) override {
    files.push_back(file);
    fileNodes.push_back(remote);
  }
  // Refuses a single address, so a test picks the mask result through the address it feeds.
  bool Listed(const FtnAddress& address) const override { return !(address == unlisted); }
  bool CountsDownloads() const override { return true; }
  void Download(const std::string&, const std::string& name, int32_t) override { downloads.push_back(name); }
  std::vector<SessionRecord> sessions;
  std::vector<FileRecord> files;
  std::vector<FtnAddress> fileNodes;
  std::vector<std::string> downloads;
  FtnAddress unlisted{9, 9, 9, 9};  // the one node the masks do not take
};

// Each test gets a fresh assembler and sink, so counts start from nothing. The builders take
// seconds after base, which lets expected times read as base plus the same number.
class AssemblerTest : public ::testing::Test {
 protected:
  AssemblerTest() { fx.ctx().config.settings.statistics.filelist = true; }

  LogEvent At(int seconds, EventKind kind) {
    LogEvent e;
    e.kind = kind;
    e.time = base + seconds;
    return e;
  }
  // The kind stays kNone: the address travels in its own fields beside the kind. Without a mailer,
  // hasMailer is left alone and the null pointer never reaches the string.
  LogEvent Address(int seconds, FtnAddress address, const char* mailer = nullptr) {
    LogEvent e = At(seconds, EventKind::kNone);
    e.addressLead = e.addressOk = true;
    e.address = address;
    if (mailer != nullptr) {
      e.hasMailer = true;
      e.mailer = mailer;
    }
    return e;
  }
  LogEvent Summary(int seconds, FtnAddress address, int64_t received, int64_t sent, int32_t online) {
    LogEvent e = At(seconds, EventKind::kSummary);
    e.summaryValid = e.hasAddress = true;
    e.address = address;
    e.received = received;
    e.sent = sent;
    e.online = online;
    return e;
  }
  // A rate above zero makes a completed file. With zero or less, done is false and bytes turns
  // negative: size 500 at rate 0 gives bytes -500.
  LogEvent File(int seconds, bool inbound, const char* name, int64_t size, int32_t rate, int64_t took) {
    LogEvent e = At(seconds, EventKind::kFile);
    e.inbound = inbound;
    e.name = e.shownName = e.nameAsRead = name;
    e.size = size;
    e.bytes = rate > 0 ? size : -size;
    e.rate = rate;
    e.seconds = took;
    e.done = rate > 0;
    return e;
  }
  // Adds up what each Feed returns, so a test can expect the number of sessions ended by a whole
  // run of events.
  int Feed(std::initializer_list<LogEvent> events) {
    int ended = 0;
    for (const LogEvent& e : events) ended += assembler.Feed(e);
    return ended;
  }

  LogsFixture fx;
  Records records;
  // Must stay declared after records: members are built in declaration order and destroyed in
  // reverse, so the sink exists before the assembler takes it and outlives it.
  SessionAssembler assembler{records};
  // Needs fx built first, so it too depends on the declaration order.
  int32_t base = fx.Time("16/12 10:00:00");
  FtnAddress node{2, 5020, 1, 0};
};

TEST_F(AssemblerTest, AnIncomingSessionWithItsFiguresAndFiles) {
  LogEvent connect = At(0, EventKind::kIncomingConnect);
  connect.speed = kSpeedBinkp;
  LogEvent handshake = At(1, EventKind::kHandshake);
  handshake.flags = kEmsi;
  handshake.protocol = kProtocolZedZap;
  EXPECT_EQ(Feed({connect, Address(1, node, "binkd/1.0"), handshake, File(30, true, "a.zip", 3000, 100, 30),
                  File(40, false, "b.zip", 500, 50, 100), Summary(60, node, 3000, 500, 60)}),
            1);
  ASSERT_EQ(records.sessions.size(), 1u);
  const SessionRecord& r = records.sessions[0];
  EXPECT_EQ(r.remote, node);
  EXPECT_EQ(r.startTime, base);
  EXPECT_EQ(r.endTime, base + 60);
  EXPECT_EQ(r.speed, kSpeedBinkp);
  // Compared whole, so a stray flag fails the test as surely as a missing one.
  EXPECT_EQ(r.flags, kIncoming | kEmsi | kSuccess | WithProtocol(0, kProtocolZedZap));
  EXPECT_EQ(r.mailer, "binkd/1.0");
  EXPECT_EQ(r.received, 3000);
  EXPECT_EQ(r.sent, 500);
  // One pair of rates covers both directions: 100 comes from the received file, 50 from the sent
  // one.
  EXPECT_EQ(r.minCps, 50);
  EXPECT_EQ(r.maxCps, 100);
  ASSERT_EQ(records.files.size(), 2u);
  // The first file ended at 30 and took 30 seconds, so it began at base. The second ended at 40
  // and took 100, which would put its start at base - 60.
  EXPECT_EQ(records.files[0].startTime, base);  // took as long as the session so far
  EXPECT_EQ(records.files[1].startTime, base);  // a time longer than the session is cut at its start
  EXPECT_EQ(records.fileNodes[0], node);
  // Only the outbound file counts as a download; a.zip came in and is not listed.
  EXPECT_EQ(records.downloads, (std::vector<std::string>{"b.zip"}));
}

// An AKA the remote presented stays the session's address over the one its
// figures name while the sink's node masks take it.
TEST_F(AssemblerTest, AnAkaTheMasksTakeIsKeptOverTheSummarysAddress) {
  const FtnAddress aka{2, 5020, 2, 0};
  // Both summaries name node, so only the address presented first can make the two results differ.
  Feed({Address(0, aka), Summary(5, node, 1, 2, 5)});
  Feed({Address(10, records.unlisted), Summary(15, node, 1, 2, 5)});
  ASSERT_EQ(records.sessions.size(), 2u);
  EXPECT_EQ(records.sessions[0].remote, aka);
  EXPECT_EQ(records.sessions[1].remote, node);
}

TEST_F(AssemblerTest, ABusyCallFailsAndEnds) {
  LogEvent call = At(0, EventKind::kCall);
  call.hasAddress = true;
  call.address = node;
  LogEvent busy = At(5, EventKind::kModem);
  busy.modem = ModemAnswer::kBusy;
  busy.failure = "Modem reports: <BUSY>";
  EXPECT_EQ(assembler.Feed(call), 0);
  // The busy answer ends the session by itself, without a summary or Finish.
  EXPECT_EQ(assembler.Feed(busy), 1);
  ASSERT_EQ(records.sessions.size(), 1u);
  EXPECT_EQ(records.sessions[0].remote, node);
  EXPECT_EQ(records.sessions[0].flags & kSuccess, 0);
  EXPECT_EQ(records.sessions[0].endTime, base + 5);
}

TEST_F(AssemblerTest, TheFailureTextStaysUntilTheSessionEnds) {
  LogEvent failure = At(3, EventKind::kHandshakeFailure);
  failure.failure = "Handshake failure. Timeout";
  Feed({At(0, EventKind::kRing), failure});
  // Read before Finish, since ending the session clears the text.
  EXPECT_EQ(assembler.FailureText(), "Handshake failure. Timeout");
  assembler.Finish();
  EXPECT_EQ(assembler.FailureText(), "");
}

// A failed handshake finishes the session: the next event other than its
// summary ends it and starts the next session.
TEST_F(AssemblerTest, AFinishedSessionHandsTheNextEventOn) {
  LogEvent connect = At(0, EventKind::kIncomingConnect);
  connect.speed = 2400;
  LogEvent next = At(20, EventKind::kIncomingConnect);
  next.speed = 9600;
  // The failure at 5 leaves the session in hand; the connect at 20 ends it, yet its end time stays
  // base + 5.
  EXPECT_EQ(Feed({connect, Address(2, node), At(5, EventKind::kHandshakeFailure), next}), 1);
  // This summary can only end a session that the connect at 20 opened, which shows that event was
  // not used up by closing the first one. The differing speeds tell the two apart.
  EXPECT_EQ(Feed({Summary(40, node, 1, 2, 20)}), 1);
  ASSERT_EQ(records.sessions.size(), 2u);
  EXPECT_EQ(records.sessions[0].endTime, base + 5);
  EXPECT_EQ(records.sessions[0].flags & kSuccess, 0);
  EXPECT_EQ(records.sessions[1].startTime, base + 20);
  EXPECT_EQ(records.sessions[1].speed, 9600);
}

// A program started long after a human caller belongs to a session of its
// own; the human caller's session ends where it was.
TEST_F(AssemblerTest, AProgramLongAfterAHumanCallerStartsItsOwnSession) {
  LogEvent connect = At(0, EventKind::kIncomingConnect);
  connect.speed = 2400;
  // The program comes 90 seconds after the human caller and ends that session, hence one. Its own
  // session has no ending event, so Finish has to hand it over.
  EXPECT_EQ(Feed({connect, At(10, EventKind::kHumanCaller), At(100, EventKind::kExternalRun)}), 1);
  assembler.Finish();
  ASSERT_EQ(records.sessions.size(), 2u);
  EXPECT_EQ(records.sessions[0].remote.zone, kZoneHuman);
  EXPECT_EQ(records.sessions[0].endTime, base + 10);
  EXPECT_EQ(records.sessions[1].remote.zone, kZoneExternal);
  EXPECT_EQ(records.sessions[1].startTime, base + 100);
}

TEST_F(AssemblerTest, EventsRunningShortlyBackAreIgnoredAndAnEmptyEndIsDropped) {
  LogEvent connect = At(10, EventKind::kIncomingConnect);
  connect.speed = 2400;
  // The failure at 5 lies before the connect at 10. Were it taken, the session would have failed,
  // so the success flag below shows that it was skipped.
  EXPECT_EQ(Feed({connect, At(5, EventKind::kHandshakeFailure), Summary(20, node, 1, 2, 10)}), 1);
  ASSERT_EQ(records.sessions.size(), 1u);
  EXPECT_NE(records.sessions[0].flags & kSuccess, 0);
  assembler.Finish();  // nothing in hand: no session
  EXPECT_EQ(records.sessions.size(), 1u);
  // Asked after Finish, so it also shows that an empty end does not raise the count.
  EXPECT_EQ(assembler.Found(), 1);
}

}  // namespace
}  // namespace qorva::test
