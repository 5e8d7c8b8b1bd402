#pragma once
#include <string>

#include "logs/paged_store.h"

namespace qorva {

struct RunState;
struct SectionSettings;

// The start of the section's work-file names, to which a letter is added:
// "Station.St" for a multi-line station, else the log's name up to and
// including its first dot, in lower case, and "st".
std::string WorkFileStem(bool multiline, const std::string& logName);

// Where the section's paged store keeps its work files.
StorePlace WorkFilePlace(const RunState& run, const SectionSettings& settings);

// Name of the work or report file of the given letter in the work directory.
std::string WorkFileName(const RunState& run, const SectionSettings& settings, char letter);

}  // namespace qorva
