#pragma once
// What the reports that look at sessions beyond the node summaries read
// (the failure reasons, the expected links that were silent and the page),
// gathered by the metrics pass as it reads the stored sessions. Each figure
// is kept per node, per day and hour, or per reason, never per session.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/address.h"
#include "logs/failure_reason.h"
#include "logs/link_sightings.h"
#include "logs/records.h"

namespace qorva {

// What the period's sessions of one remote address came to.
struct NodeDigest {
  int32_t sessions = 0;
  int32_t successful = 0;
  int32_t failed = 0;
  int32_t lastSession = 0;   // end of the latest session; 0 none
  int32_t lastSuccess = 0;   // end of the latest successful session; 0 none
  int32_t lastFailure = 0;   // end of the latest failed session; 0 none
  // Failed sessions by reason number (index 0: reason not told).
  std::array<int32_t, kFailureReasonCount + 1> reasons{};
  // Texts of the "other" failures with their counts; a few per node.
  std::map<std::string, int32_t> otherTexts;
};

// Traffic of one day of the period.
struct DayDigest {
  int64_t received = 0;
  int64_t sent = 0;
  int32_t sessions = 0;
  std::array<int32_t, 24> busySeconds{};  // seconds on line in each hour of the day
};

inline constexpr std::size_t kOtherTextsPerNode = 8;
// Bounds of the speed classes, bytes per second: below 1K, below 2K, ...
inline constexpr std::array<int64_t, 9> kSpeedClassBounds = {1024,     2048,     4096,     8192,   16384,
                                                             65536,    262144,   1048576,  4194304};

struct SessionDigest {
  std::map<FtnAddress, NodeDigest, AddressLess> nodes;
  std::map<int64_t, DayDigest> days;  // by day number since 1970
  // Sessions that moved bytes, by average speed class (kSpeedClassBounds,
  // and one class above the last bound).
  std::array<int32_t, kSpeedClassBounds.size() + 1> speedClasses{};
  int32_t sessions = 0;
  int32_t failed = 0;
  std::array<int32_t, kFailureReasonCount + 1> reasons{};
};

// Counts one session of the period that the total report's rules select
// (`nodes` masks, hideexternals) into the digest; `filecps` picks the time
// its speed class is taken over.
void DigestSession(SessionDigest& digest, const SessionRecord& session, bool filecps);

// The sessions of one remote address, whatever the masks count: what the
// expected links are looked for in.
struct LinkCount {
  int32_t sessions = 0;
  int32_t successful = 0;
};
using LinkCounts = std::map<FtnAddress, LinkCount, AddressLess>;

// The reason a failed session is counted under: its recorded one, or
// "other" for a record that tells none.
FailureReason CountedReason(const SessionRecord& session);

}  // namespace qorva
