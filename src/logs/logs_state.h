#pragma once
// State of the log-reading subsystem: the paged store, the reader and the
// recognizers.
#include "logs/paged_store.h"

namespace qorva {

struct LogsState {
  PagedStore store;
};

}  // namespace qorva
