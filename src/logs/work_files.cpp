#include "logs/work_files.h"

#include "core/run_context.h"
#include "core/text.h"

namespace qorva {

std::string WorkFileName(const RunContext& ctx, char letter) {
  if (ctx.config.settings.multiline) {
    return ctx.run.workDirectory + "Station.St" + letter;
  }
  // The log's name up to and including its first dot, in lower case.
  const std::string& logName = ctx.run.logName;
  std::size_t dot = logName.find('.');
  std::string stem = dot == std::string::npos ? std::string() : LowerCase(logName.substr(0, dot + 1));
  return ctx.run.workDirectory + stem + "st" + letter;
}

}  // namespace qorva
