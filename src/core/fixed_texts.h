#pragma once
// Console and self-log words that the language file gives from entry 200
// on, so that a run in another language shows no English line; each
// carries the English wording for a language file without it.
#include "core/catalogue.h"

namespace qorva {

inline constexpr FixedText kTextBanner{200, "statistics for FidoNet mailer logs"};
inline constexpr FixedText kTextRequired{201, "Required:"};
inline constexpr FixedText kTextLookingFrom{202, "Looking from"};
inline constexpr FixedText kTextPeriodTo{203, "to"};
inline constexpr FixedText kTextNodes{204, "Nodes:"};
inline constexpr FixedText kTextProcessing{205, "Processing:"};
inline constexpr FixedText kTextMemoryRequired{206, "Memory required:"};
inline constexpr FixedText kTextProcessed{207, "Processed:"};
inline constexpr FixedText kTextSpeed{208, "speed:"};
inline constexpr FixedText kTextEventsPerSecond{209, "events/sec"};
inline constexpr FixedText kTextNodesProcessed{210, "Sessions processed:"};
inline constexpr FixedText kTextStarting{211, "Starting"};
inline constexpr FixedText kTextShutdown{212, "Shutdown"};
inline constexpr FixedText kTextCountersFailed{213, "Error updating download counters!"};
inline constexpr FixedText kTextSection{214, "Section"};
inline constexpr FixedText kTextMultilineGlobal{215, "multiline is set for the whole run by the global lines"};
inline constexpr FixedText kTextIgnoredHere{216, "ignored here"};
inline constexpr FixedText kTextOutOfMemory{217, "Out of memory"};
inline constexpr FixedText kTextMissingValue{218, "Missing value of option"};
inline constexpr FixedText kTextSectionLower{219, "section"};
inline constexpr FixedText kTextCannotRead{220, "Can't read"};
inline constexpr FixedText kTextCannotWrite{221, "Can't write"};
inline constexpr FixedText kTextError{222, "error"};
inline constexpr FixedText kTextCannotStore{223, "Can't store value of"};
inline constexpr FixedText kTextDrive{224, "Drive"};
inline constexpr FixedText kTextNotReady{225, "not ready"};
// Entries of the unattended run: where a fatal error's reader finds the
// options, and the variable a missing configuration may want.
inline constexpr FixedText kTextSeeHelp{245, "For the options, run"};
inline constexpr FixedText kTextHomeNotSet{246, "QORVA_HOME is not set"};
// Configuration problems the run goes past (exit code 5), and the check of
// a configuration (--check).
inline constexpr FixedText kTextUnknownWord{247, "Unknown word"};
inline constexpr FixedText kTextWordIn{248, "in"};
inline constexpr FixedText kTextIsSetBut{249, "is set, but"};
inline constexpr FixedText kTextNothingPosted{250, "is missing: nothing is posted"};
inline constexpr FixedText kTextOutputMissing{251, "Output directory missing, section skipped:"};
inline constexpr FixedText kTextNoProblems{252, "No problems found"};
inline constexpr FixedText kTextProblemsFound{253, "Problems found:"};
inline constexpr FixedText kTextExitCode{254, "exit code"};
inline constexpr FixedText kTextLanguage{255, "Language:"};

}  // namespace qorva
