#pragma once
// The links a station expects: the `node` lines of binkd's configuration
// (following its `include` lines) and the addresses of the `links` setting.
#include <cstdint>
#include <string>
#include <vector>

#include "config/address.h"

namespace qorva {

struct ConfigState;

struct ExpectedLinks {
  std::vector<FtnAddress> addresses;  // ascending, each once
  std::string failure;                // why binkd's configuration could not be read; empty when it was
  std::vector<std::string> badWords;  // addresses that could not be read
  // Includes left unread because the configuration went over what is read
  // of it (kMaxBinkdFiles, kMaxBinkdLines), each naming the file.
  std::vector<std::string> warnings;
};

// What is read of binkd's configuration at most: files (the first one and
// its includes, each counted once) and lines in all of them. A tree of
// includes can only make the reading that long, never longer.
inline constexpr int kMaxBinkdFiles = 256;
inline constexpr int64_t kMaxBinkdLines = 200000;

// Reads the expected links of the section: `binkdconfig` when it is set,
// and `links`. binkd's syntax: "#" starts a comment, keywords in any case,
// "node ADDRESS[@domain] [options] [hosts] [password] ..." names a link,
// "include FILE" reads another file there (a relative name is taken beside
// the file that includes it, else from the current directory). An address
// without a zone takes the zone of binkd's first `address` line, else of
// QORVA's own address. Includes are followed eight deep at most; a file
// met again (a loop, or a file included twice) is skipped, so each file is
// read once.
ExpectedLinks ReadExpectedLinks(const ConfigState& config);

}  // namespace qorva
