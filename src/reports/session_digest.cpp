/*
 * Adds the stored sessions one at a time to running figures per remote address, per day and hour,
 * per speed class and per failure reason. DigestSession is the entry, and all state lies in the
 * digest passed to it. The order of the sessions matters only for which texts of other failures
 * get a place.
 */
#include "reports/session_digest.h"

#include <algorithm>

#include "core/text.h"
#include "reports/report_columns.h"

namespace qorva {

namespace {

constexpr int32_t kSecondsOfDay = 86400;

int64_t DayOf(int32_t time) { return static_cast<uint32_t>(time) / kSecondsOfDay; }

// Spreads a session's seconds over the hours of the days it touched.
void AddBusyHours(SessionDigest& digest, int32_t start, int32_t end) {
  int64_t from = static_cast<uint32_t>(start);
  // An end before the start becomes the start, so such a session adds no busy seconds.
  const int64_t to = std::max<int64_t>(from, static_cast<uint32_t>(end));
  // A damaged record may claim years on line: a week is the most counted.
  const int64_t last = std::min<int64_t>(to, from + 7 * int64_t{kSecondsOfDay});
  while (from < last) {
    // A start at second 5000 gives an hour end of 7200, so 2200 seconds go to hour 1. A start
    // exactly on the hour takes the next full hour, so the loop moves on each time.
    const int64_t hourEnd = (from / 3600 + 1) * 3600;
    const int64_t upTo = std::min(hourEnd, last);
    DayDigest& day = digest.days[from / kSecondsOfDay];
    day.busySeconds[static_cast<std::size_t>((from % kSecondsOfDay) / 3600)] += static_cast<int32_t>(upTo - from);
    from = upTo;
  }
}

int SpeedClass(int64_t bytes, int32_t seconds) {
  const int64_t speed = bytes / std::max<int32_t>(seconds, 1);
  // The class is the number of bounds reached: 5000 bytes per second passes 1024, 2048 and 4096
  // and gives 3. From 4194304 up it is 9, the last slot of speedClasses.
  int c = 0;
  while (c < static_cast<int>(kSpeedClassBounds.size()) && speed >= kSpeedClassBounds[static_cast<std::size_t>(c)]) ++c;
  return c;
}

}  // namespace

FailureReason CountedReason(const SessionRecord& session) {
  return session.failureReason == FailureReason::kNone ? FailureReason::kOther : session.failureReason;
}

void DigestSession(SessionDigest& digest, const SessionRecord& s, bool filecps) {
  const FtnAddress& remote = s.remote;
  const bool success = (s.flags & kSuccess) != 0;
  NodeDigest& node = digest.nodes[remote];
  ++node.sessions;
  ++digest.sessions;
  node.lastSession = std::max(node.lastSession, s.endTime);
  if (success) {
    ++node.successful;
    node.lastSuccess = std::max(node.lastSuccess, s.endTime);
  } else {
    const FailureReason reason = CountedReason(s);
    const auto r = static_cast<std::size_t>(reason);
    ++node.failed;
    ++node.reasons[r];
    ++digest.failed;
    ++digest.reasons[r];
    node.lastFailure = std::max(node.lastFailure, s.endTime);
    // Once the node holds eight texts, a new one counts only under its reason; texts already held
    // go on counting.
    if (reason == FailureReason::kOther &&
        (node.otherTexts.size() < kOtherTextsPerNode || node.otherTexts.count(s.failureText) != 0)) {
      ++node.otherTexts[s.failureText];
    }
  }
  // The session and its bytes count whole on the day it started, even when its busy seconds run
  // into the next.
  DayDigest& day = digest.days[DayOf(s.startTime)];
  ++day.sessions;
  if (remote.zone >= 1) {
    day.received = SaturatingAdd(day.received, std::max<int64_t>(s.received, 0));
    day.sent = SaturatingAdd(day.sent, std::max<int64_t>(s.sent, 0));
    const int64_t bytes = SaturatingAdd(std::max<int64_t>(s.received, 0), std::max<int64_t>(s.sent, 0));
    const int32_t basis = filecps ? s.online : s.endTime - s.startTime;
    if (bytes > 0) ++digest.speedClasses[static_cast<std::size_t>(SpeedClass(bytes, basis))];
  }
  AddBusyHours(digest, s.startTime, s.endTime);
}

}  // namespace qorva
