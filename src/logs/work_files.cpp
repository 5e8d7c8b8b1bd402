#include "logs/work_files.h"

#include "app/run_context.h"
#include "core/text.h"

namespace qorva {

std::string WorkFileStem(bool multiline, const std::string& logName) {
  if (multiline) return "Station.St";
  // The log's name up to and including its first dot, in lower case.
  std::size_t dot = logName.find('.');
  std::string stem = dot == std::string::npos ? std::string() : LowerCase(logName.substr(0, dot + 1));
  return stem + "st";
}

StorePlace WorkFilePlace(const RunContext& ctx) {
  return {ctx.run.workDirectory, WorkFileStem(ctx.config.settings.multiline, ctx.run.logName)};
}

std::string WorkFileName(const RunContext& ctx, char letter) {
  return ctx.run.workDirectory + WorkFileStem(ctx.config.settings.multiline, ctx.run.logName) + letter;
}

}  // namespace qorva
