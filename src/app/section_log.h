#pragma once
// Looking for the section's log before anything of the section is touched.
#include <string>
#include <vector>

#include "logs/log_family.h"

namespace qorva {

// The label of a section in messages: "*" for the global section.
std::string SectionLabel(int section);

struct RunContext;
struct SectionSettings;
struct LocalDateTime;

// The members of the section's rotated family that a run reads: those
// that can hold a line of the period, or all of them when expected links
// are reported (when each was last seen comes from every member), less the
// ones that may not be read (named in `refused`).
std::vector<LogMember> SectionLogFamily(const SectionSettings& s, const std::string& logPath,
                                        const std::string& followLinks, const LocalDateTime& now, int& skipped,
                                        std::vector<std::string>& refused);

// Looks for the section's log (run.logPath; with `log ... rotated` its whole
// family, kept in ctx.logs.family). A log that is missing or cannot be read
// skips the section: the console and the self-log name the path and the
// reason, its previous reports stay as they are, nothing is created in the
// mailer's directory, and run.sectionSkipped makes the exit code 3. A
// family is looked for as a whole: the section runs when any of its files
// is there, and every file it reads must be readable. True when the section
// can be read.
bool LookForSectionLog(RunContext& ctx);

}  // namespace qorva
