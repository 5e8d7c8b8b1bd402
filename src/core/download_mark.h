#pragma once
// The download marks in home directory + "QORVA.Dlc": 256 signed 32-bit
// little-endian records, one per section, each the time of the last
// download counted for that section.
#include <cstdint>
#include <string>

namespace qorva {

class Diagnostics;

inline constexpr int kDownloadMarkRecords = 256;

// The mark of the section in the file at `path`; 0 when the file or the
// record is missing.
int32_t ReadDownloadMark(const std::string& path, int section);

// Record `section` of homeDirectory + "QORVA.Dlc" := `mark`. The file is
// created with 256 zero records when missing. A failure ends the run
// (EndOnIoFailure).
void StoreDownloadMark(Diagnostics& diagnostics, const std::string& homeDirectory, int section, int32_t mark);

}  // namespace qorva
