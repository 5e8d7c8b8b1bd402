#pragma once
#include <string>

namespace qorva {

struct RunContext;

// Name of the work or report file of the given letter in the work directory.
std::string WorkFileName(const RunContext& ctx, char letter);

}  // namespace qorva
