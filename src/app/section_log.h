#pragma once
// Looking for the section's log before anything of the section is touched.
#include <string>

namespace qorva {

// The label of a section in messages: "*" for the global section.
std::string SectionLabel(int section);

struct RunContext;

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
