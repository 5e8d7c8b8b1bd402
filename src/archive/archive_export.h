#pragma once
// Export of an archive's sessions, files or per-node totals of a period as
// CSV or JSON, for spreadsheets, dashboards and scripts. Texts are written
// in UTF-8 (the archive keeps them in code page 866).
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace qorva {

class Archive;
struct ConfigRun;

enum class ExportFormat { kCsv, kJson };
enum class ExportWhat { kSessions, kFiles, kNodes };

// "YYYY-MM-DD HH:MM:SS" of a record time (local time, as the logs give it).
std::string TimeString(int32_t t);

// Parses the words of the command line ("csv", "json"; "sessions",
// "files", "nodes", any case); false for anything else.
bool ParseExportFormat(const std::string& word, ExportFormat& format);
bool ParseExportWhat(const std::string& word, ExportWhat& what);

// Which records of the archive an export takes: sessions that began in
// [from, to] and pass `inPeriod` (the reports' period test); files by
// their session's start.
struct ExportPeriod {
  int64_t from = INT64_MIN;
  int64_t to = INT64_MAX;
  std::function<bool(int32_t start, int32_t end)> inPeriod;  // empty: every session
};

// Writes the export to `out`; false with the archive's error when reading
// it failed.
bool ExportArchive(Archive& archive, ExportFormat format, ExportWhat what, const ExportPeriod& period,
                   std::ostream& out);

// The `--export` run: the archive of the global settings (or, without one,
// of the first section that names one), the period of `period`/-p, written
// to standard output. Ends the run through FatalText when there is no
// archive or it cannot be read.
void RunExport(ConfigRun& ctx, std::ostream& out);

}  // namespace qorva
