/*
 * Keeps each remote's latest session end and latest successful end as running maxima, so sessions
 * may arrive in any order.
 */
#include "logs/link_sightings.h"

#include <algorithm>

#include "config/section_settings.h"

namespace qorva {

// Zones below 1 return before operator[] can insert an entry for them.
void NoteSighting(LinkSightings& sightings, const SessionRecord& session) {
  if (session.remote.zone < 1) return;
  LinkSighting& seen = sightings[session.remote];
  // Times compared as the calendar reads them: unsigned.
  auto later = [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b) ? b : a; };
  // Compared unsigned, -1 ranks above 5, and the initial 0 yields to any other end.
  seen.lastSession = later(seen.lastSession, session.endTime);
  if ((session.flags & kSuccess) != 0) seen.lastSuccess = later(seen.lastSuccess, session.endTime);
}

bool ReadsLinkSightings(const SectionSettings& settings) {
  return (settings.statistics.silent || settings.html) && (!settings.links.empty() || !settings.binkdconfig.empty());
}

}  // namespace qorva
