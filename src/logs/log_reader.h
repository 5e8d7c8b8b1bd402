#pragma once
// The log reader: reads the section's log in blocks, opening it with sharing
// for each block so the mailer may keep writing it (growth is noticed), and
// cuts the bytes into lines. A line ends at CR LF, LF, or CR alone; bytes
// beyond the 255th are dropped; an unterminated last line is not returned.
// One line may be pushed back; while the BinkD rewriter replays a process's
// buffered lines (binkd_rewriter.h), lines come from there instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorva {

struct RunContext;

inline constexpr std::size_t kLogBlockSize = 65536;
inline constexpr std::size_t kMaxLogLine = 255;

struct LogReader {
  std::string path;             // the log being read
  int64_t position = 0;         // offset of the next block; -1 once the end was reached
  std::vector<char> block;      // the block last read
  std::size_t blockLength = 0;  // bytes in the block
  std::size_t cursor = 0;       // next byte to take from the block
  bool skipLineFeed = false;    // the last line ended with CR: an LF right behind it belongs to it
  bool gaveUp = false;          // the log could not be opened any more; the scan ended early
  bool hasPushedBack = false;
  std::string pushedBack;       // the line PushBackLine returned
};

// Starts reading `path` from its first byte: position 0, no block, no
// pushed-back line.
void ResetLogReader(RunContext& ctx, const std::string& path);

// The next line and true, or false when the log is exhausted.
bool NextLine(RunContext& ctx, std::string& line);

// Makes `line` the next line NextLine gives. At most one line is held.
void PushBackLine(RunContext& ctx, std::string_view line);

// Forgets a pushed-back line.
void ClearPushedBackLine(RunContext& ctx);

}  // namespace qorva
