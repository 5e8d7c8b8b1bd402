#pragma once
// Writes large mailer logs for the benchmark: a stream of varied sessions
// (calls out and in, files both ways, failures, busy lines) in the style of
// one mailer, spread evenly over the year that ends yesterday so that every
// session falls in the default period.
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace qorva::bench {

enum class LogKind { kTmail, kBinkd, kGpm };

// "tmail", "binkd", "gpm".
const char* LogKindName(LogKind kind);
bool LogKindFromName(const std::string& name, LogKind& kind);

struct GeneratedLog {
  int64_t bytes = 0;
  int64_t sessions = 0;     // sessions that reach a handshake
  int64_t lines = 0;
};

// Writes at least `targetBytes` bytes of log to `path` (the last session is
// completed), with sessions to `nodeCount` different remote systems. The
// sessions' dates run from a year before `today` to the day before. Returns
// false when the file cannot be written.
bool GenerateLog(LogKind kind, const std::string& path, int64_t targetBytes, int nodeCount,
                 const LocalDateTime& today, GeneratedLog& result);

}  // namespace qorva::bench
