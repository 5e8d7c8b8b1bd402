#pragma once
// What all reports share: their kinds and letters, report file names, the
// rules that switch them on, and the common start of a report run.
#include <optional>
#include <string>
#include <string_view>

namespace qorva {

struct ReportRun;
struct SectionMetrics;
struct RunState;
struct SectionSettings;

// The report kinds in the order of the letters "tagfcdsm", which is also the
// order of the option words of `statistics`, `kill` and `postfiles`.
enum class ReportKind : int {
  Total = 1,
  Summary = 2,
  Graphic = 3,
  Filelist = 4,
  Cps = 5,
  Disk = 6,
  Sysop = 7,
  Mailer = 8,
  Silent = 9,    // expected links that were silent
  Failures = 10, // why sessions failed
};

inline constexpr std::string_view kReportLetters = "tagfcdsmlr";

// The letter of a kind ("t" for Total ... "m" for Mailer).
char ReportLetter(ReportKind kind);

// The report file of a kind: the section's work file of its letter (the
// work directory, the stem of the log's name, the letter).
std::string ReportFileName(const RunState& run, const SectionSettings& settings, ReportKind kind);
std::string ReportFileName(const ReportRun& ctx, ReportKind kind);

// Whether the section's settings ask for the report: total always; the others
// when `statistics` lists them; sysop and mailer only when summary is on too.
bool ReportEnabled(const ReportRun& ctx, ReportKind kind);

// The common start of a report: returns the report file's path when the
// report is to be written; nothing when it is not enabled (its file left as
// it is) or when the no-sessions flag is set (its file deleted; total,
// disk and silent are exempt from that rule).
std::optional<std::string> BeginReport(ReportRun& ctx, const SectionMetrics& metrics, ReportKind kind);

}  // namespace qorva
