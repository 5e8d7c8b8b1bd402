#include "logs/work_files.h"

#include "config/section_settings.h"
#include "core/run_state.h"
#include "core/text.h"

namespace qorva {

std::string WorkFileStem(bool multiline, const std::string& logName) {
  if (multiline) return "Station.St";
  // The log's name up to and including its first dot, in lower case; a
  // name without a dot (Debian's "binkd") is taken whole, so that its
  // reports are "binkd.stt", "binkd.sta", ... and not "stt", "sta".
  std::size_t dot = logName.find('.');
  std::string stem = dot == std::string::npos ? LowerCase(logName) + "." : LowerCase(logName.substr(0, dot + 1));
  return stem + "st";
}

StorePlace WorkFilePlace(const RunState& run, const SectionSettings& settings) {
  return {run.workDirectory, WorkFileStem(settings.multiline, run.logName)};
}

std::string WorkFileName(const RunState& run, const SectionSettings& settings, char letter) {
  return run.workDirectory + WorkFileStem(settings.multiline, run.logName) + letter;
}

}  // namespace qorva
