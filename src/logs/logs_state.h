#pragma once
// State of the log-reading subsystem: the paged store, the reader and the
// recognizers. (Filled in by the log-reading subsystem.)

namespace qorva {

struct LogsState {};

}  // namespace qorva
