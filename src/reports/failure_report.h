#pragma once
// The failure-reason report (letter "r"): the failed sessions of the period
// per node and reason, with totals per reason.
#include <cstdint>
#include <string>
#include <vector>

#include "logs/failure_reason.h"

namespace qorva {

struct ReportRun;

// Catalogue entry of a reason's name: 161 wrong password ... 170 other.
inline constexpr int kFailureNameEntry = 160;

struct NodeDigest;

// The lines of one node's failures: the reason's name (for "other" with
// the log's text) and the count, in reason order.
struct FailureRow {
  std::string reason;
  int32_t count = 0;
};
std::vector<FailureRow> NodeFailureRows(const ReportRun& ctx, const NodeDigest& node);

// The name of a reason from the catalogue (the English built-in name when
// the entry is empty).
std::string FailureReasonText(const ReportRun& ctx, FailureReason reason);

}  // namespace qorva
