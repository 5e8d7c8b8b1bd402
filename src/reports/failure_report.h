#pragma once
// The failure-reason report (letter "r"): the failed sessions of the period
// per node and reason, with totals per reason.
#include <string>

#include "logs/failure_reason.h"

namespace qorva {

struct RunContext;

// Catalogue entry of a reason's name: 161 wrong password ... 170 other.
inline constexpr int kFailureNameEntry = 160;

// The name of a reason from the catalogue (the English built-in name when
// the entry is empty).
std::string FailureReasonText(const RunContext& ctx, FailureReason reason);

}  // namespace qorva
