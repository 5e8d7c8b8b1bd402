#pragma once
// The four top lists of transfer speeds that the metrics pass fills and
// the cps report shows: at most 10 entries each, best first.
#include <cstdint>

#include "config/address.h"
#include "reports/section_metrics.h"

namespace qorva {

inline constexpr int kTopListSize = 10;

// Puts a node's speed into a list that keeps the highest speeds, highest
// first: behind every entry that is at least as fast (so ties keep the
// order they came in), the last entry dropping out of a full list. A speed
// that beats nothing in a full list leaves it unchanged.
void InsertTopHighest(TopList& list, const FtnAddress& address, uint32_t speed);

// The same for a list that keeps the lowest speeds, lowest first.
void InsertTopLowest(TopList& list, const FtnAddress& address, uint32_t speed);

// The address of a top-list or cps-table entry.
FtnAddress EntryAddress(const TopListEntry& entry);
FtnAddress EntryAddress(const CpsTableEntry& entry);

}  // namespace qorva
