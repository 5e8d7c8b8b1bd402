#pragma once
// When each remote was last seen in the logs read, whatever the period:
// the silent-links report tells from it since when an expected link has
// been quiet. The sink notes every session it is given, before the period
// and node filters.
#include <cstdint>
#include <map>
#include <string>

#include "config/address.h"
#include "logs/records.h"

namespace qorva {

struct AddressLess {
  bool operator()(const FtnAddress& a, const FtnAddress& b) const { return CompareAddresses(a, b) < 0; }
};

struct LinkSighting {
  int32_t lastSession = 0;  // end of the latest session; 0 never
  int32_t lastSuccess = 0;  // end of the latest successful one; 0 never
};

using LinkSightings = std::map<FtnAddress, LinkSighting, AddressLess>;

// Notes a session of a real address (zone 1 or above).
void NoteSighting(LinkSightings& sightings, const SessionRecord& session);

struct SectionSettings;

// True when something of the section reads the sightings: the silent-links
// report or the page, with expected links to look up. Otherwise nothing is
// noted, and the archive does not gather its links either.
bool ReadsLinkSightings(const SectionSettings& settings);

// The sysop and mailer of each remote that sent them in UTF-8, as the
// latest session stored gave them: the page shows them so.
struct Utf8Texts {
  std::string sysop, mailer;
};
using RemoteUtf8Texts = std::map<FtnAddress, Utf8Texts, AddressLess>;

}  // namespace qorva
