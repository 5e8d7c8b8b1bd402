// Sessions of a log in the style of binkd 0.9 (connections handed over by
// "session with", "unable to connect", ": unknown host", "Bad password")
// through the whole scan: one record per session in the order of the end
// lines, and the session that never ended left in its slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/binkd_rewriter.h"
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
  ResetBinkdSlots(fx.ctx());
  ScanLog(fx.ctx());

  const uint16_t kMask = kIncoming | kProtected | kBadPassword | kSuccess;
  const Expected expected[] = {
      {{2, 5020, 400, 0}, 0, kSpeedUnknown, 0, 0, "10/03 14:02:21", "10/03 14:02:22", "", ""},
      {{2, 5020, 300, 0}, kIncoming | kProtected | kSuccess, kSpeedBinkp, 3000, 12000,
       "10/03 14:02:11", "10/03 14:02:25", "Ivan Petrov", "binkd/0.9.4/Win32 binkp/1.0"},
      {{2, 5020, 500, 0}, 0, kSpeedUnknown, 0, 0, "10/03 14:10:00", "10/03 14:10:05", "", ""},
      {{2, 5020, 600, 0}, kBadPassword, kSpeedBinkp, 0, 0, "10/03 14:20:01", "10/03 14:20:02", "",
       "binkd/0.9.2/OS2 binkp/1.0"},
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
  // The call to 2:5020/700 never ended: its lines wait in their slot.
  ASSERT_EQ(fx.ctx().logs.binkd.heldSlots, 1u);
  EXPECT_EQ(fx.ctx().logs.binkd.slots[0].process, 1005);
  EXPECT_EQ(fx.ctx().logs.binkd.slots[0].lines.size(), 2u);
}

}  // namespace
}  // namespace qorva::test
