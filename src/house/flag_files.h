#pragma once
#include <string>

namespace qorva {

struct HouseRun;

// Creates the flag files named by the `flag` setting (paths separated by
// blanks, tabs or ";"; a name without a directory takes the directory of the
// first path that has one), but only after the section's reports reached a
// packet (`posted`). An existing flag file is emptied.
void CreateFlagFiles(HouseRun& ctx, const std::string& flag, bool posted);

}  // namespace qorva
