#pragma once
// The program's own log: time-stamped lines filtered by level, the file
// opened and closed around every line, except while a SelfLogHold keeps it
// open (a log's scan may write thousands of lines).
#include <cstdio>
#include <string>
#include <string_view>

namespace qorva {

struct RunContext;

struct SelfLog {
  std::string fileName;   // bound file; kept when a later section names none
  bool bound = false;
  bool openFailed = false;
  int level = 0;          // 0 nothing, 1 none, 2 tiny, 3 normal, 4 debug
  std::FILE* held = nullptr;  // the file kept open by a SelfLogHold
};

void SelfLogOpen(RunContext& ctx, std::string_view name);
void SelfLogWrite(RunContext& ctx, int level, std::string_view text);

// Keeps the self-log open for its lifetime; every line is still written
// through at once, so nothing waits in memory. The file is closed when the
// hold ends, also when a fatal error unwinds it.
class SelfLogHold {
 public:
  explicit SelfLogHold(RunContext& ctx);
  ~SelfLogHold();
  SelfLogHold(const SelfLogHold&) = delete;
  SelfLogHold& operator=(const SelfLogHold&) = delete;

 private:
  SelfLog& log_;
  bool holding_ = false;
};

}  // namespace qorva
