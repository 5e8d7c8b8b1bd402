#include "reports/top_lists.h"

namespace qorva {

namespace {

// Inserts at the first entry that `before` says the new speed goes in
// front of; appends when there is none and the list has room.
template <typename Before>
void InsertTop(TopList& list, const FtnAddress& address, uint32_t speed, Before before) {
  int count = list.count < 0 ? 0 : (list.count > kTopListSize ? kTopListSize : list.count);
  int at = 0;
  while (at < count && !before(speed, list.entries[at].speed)) ++at;
  if (at == kTopListSize) return;  // full, and every entry is at least as good
  if (count < kTopListSize) ++count;
  for (int c = count - 1; c > at; --c) list.entries[c] = list.entries[c - 1];
  list.entries[at] = TopListEntry{address.zone, address.net, address.node, address.point, speed};
  list.count = count;
}

}  // namespace

void InsertTopHighest(TopList& list, const FtnAddress& address, uint32_t speed) {
  InsertTop(list, address, speed, [](uint32_t v, uint32_t old) { return v > old; });
}

void InsertTopLowest(TopList& list, const FtnAddress& address, uint32_t speed) {
  InsertTop(list, address, speed, [](uint32_t v, uint32_t old) { return v < old; });
}

FtnAddress EntryAddress(const TopListEntry& entry) {
  return FtnAddress{entry.zone, entry.net, entry.node, entry.point};
}

FtnAddress EntryAddress(const CpsTableEntry& entry) {
  return FtnAddress{entry.zone, entry.net, entry.node, entry.point};
}

}  // namespace qorva
