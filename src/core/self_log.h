#pragma once
// The program's own log: time-stamped lines filtered by level, the file
// opened and closed around every line, except while a SelfLogHold keeps it
// open (a log's scan may write thousands of lines). Lines are written in
// UTF-8, converted from code page 866 as the console converts them, unless
// the configuration keeps code page 866 (`selflog <file> <level> cp866`).
// What is said before the configuration names the file (warnings of the
// command line and the configuration) is held and written once it does.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console_charset.h"

namespace qorva {

class Console;
class Platform;
struct MessageCatalogue;

struct SelfLog {
  std::string fileName;   // bound file; kept when a later section names none
  bool bound = false;
  bool openFailed = false;
  int level = 0;          // 0 nothing, 1 none, 2 tiny, 3 normal, 4 debug
  std::FILE* held = nullptr;  // the file kept open by a SelfLogHold
  bool keepCp866 = false;     // write code page 866 as it stands instead of UTF-8
  bool charsetReady = false;  // `utf8` was built
  ConsoleCharset utf8;        // code page 866 to UTF-8
  // Lines (with their level) said before a file was named, at most
  // kHeldSelfLogLines of them: a run whose configuration names no self-log
  // keeps no more than that in memory.
  std::vector<std::pair<int, std::string>> early;
};

inline constexpr std::size_t kHeldSelfLogLines = 256;

// What writing the self-log takes: the log, the console and the texts for
// the lines that say it cannot be written, and the clock of the time stamps.
struct SelfLogWriter {
  SelfLog& log;
  Console& console;
  const MessageCatalogue& catalogue;
  Platform& platform;
};

void SelfLogOpen(const SelfLogWriter& out, std::string_view name);
void SelfLogWrite(const SelfLogWriter& out, int level, std::string_view text);

// The reason a run ends: written at level "none" (always), also when no
// section was reached yet but the settings read so far name a self-log
// (`named`).
void SelfLogFatal(const SelfLogWriter& out, std::string_view named, std::string_view text);

// Keeps the self-log open for its lifetime; every line is still written
// through at once, so nothing waits in memory. The file is closed when the
// hold ends, also when a fatal error unwinds it.
class SelfLogHold {
 public:
  explicit SelfLogHold(const SelfLogWriter& out);
  ~SelfLogHold();
  SelfLogHold(const SelfLogHold&) = delete;
  SelfLogHold& operator=(const SelfLogHold&) = delete;

 private:
  SelfLog& log_;
  bool holding_ = false;
};

}  // namespace qorva
