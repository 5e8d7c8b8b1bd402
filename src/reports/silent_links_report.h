#pragma once
// The silent-links report (letter "l"): each expected link (binkd's `node`
// lines, the `links` setting) that had no session in the period, or
// sessions but none that succeeded, with when it was last seen.
#include <cstdint>
#include <string>
#include <vector>

#include "config/address.h"
#include "reports/session_digest.h"

namespace qorva {

struct ReportRun;

inline constexpr int kNeverEntry = 171;             // "never"
inline constexpr int kNoSessionEntry = 172;         // "no session"
inline constexpr int kNoSuccessEntry = 173;         // "no successful session"

struct SilentLink {
  FtnAddress address;
  int32_t sessions = 0;     // in the period
  int32_t lastSeen = 0;     // end of its latest session known; 0 never
  int32_t lastSuccess = 0;  // end of its latest successful session known; 0 never
};

struct SilentLinks {
  int32_t expected = 0;            // links expected
  std::vector<SilentLink> silent;  // in address order
  bool readFailed = false;         // binkd's configuration could not be read
};

// "no session" or "no successful session" for a link, from the catalogue.
std::string LinkStatusText(const ReportRun& ctx, const SilentLink& link);
// A time a link was last seen, "dd/mm hh:mm", or "never" for 0.
std::string LinkWhenText(const ReportRun& ctx, int32_t time);

// The silent links of the period. A failure to read binkd's configuration
// is told to the run (the exit code becomes 3) and, with `say`, said on the
// console and in the self-log (the page leaves that to the report when both
// are made). `counts`: the sessions of the period by address, whatever
// the masks count.
SilentLinks FindSilentLinks(ReportRun& ctx, const LinkCounts& counts, bool say = true);

}  // namespace qorva
