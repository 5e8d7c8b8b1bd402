#pragma once
// What a sysop runs before the scheduler does: the configuration read and
// shown section by section without writing anything (--check, --list), and
// a report file read in a UTF-8 terminal (--utf8).
#include <string>

namespace qorva {

struct RunContext;

// After the configuration was read into memory and the global section
// evaluated: --list prints one line per section with its log; --check
// prints for each section its log (or the members of its rotated family),
// output directory, posting and archive, then every problem found. Opens
// nothing for writing. Exit code 0 without a problem, 5 with one.
int CheckConfiguration(RunContext& ctx);

// Writes the report file `path` to standard output converted from code
// page 866 to UTF-8 with the console's table (the failure marks included).
// "-" reads standard input. Exit code 0, or 1 when it cannot be read.
int ShowReportInUtf8(RunContext& ctx, const std::string& path);

}  // namespace qorva
