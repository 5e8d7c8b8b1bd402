#pragma once
// The program's own log: time-stamped lines filtered by level, the file
// opened and closed around every line.
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;

struct SelfLog {
  std::string fileName;   // bound file; kept when a later section names none
  bool bound = false;
  bool openFailed = false;
  int level = 0;          // 0 nothing, 1 none, 2 tiny, 3 normal, 4 debug
};

void SelfLogOpen(RunContext& ctx, std::string_view name);
void SelfLogWrite(RunContext& ctx, int level, std::string_view text);

}  // namespace qorva
