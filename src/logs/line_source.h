#pragma once
// The line source: the first stage of the scan's pipe. It opens the section's log
// once, reads it in large blocks from its first byte up to the size it had
// when the scan began, and finds the line ends eight bytes at a time. A
// line ends at CR LF, LF, or CR alone (also when the CR ends one block and
// its LF starts the next); bytes beyond the 255th are dropped; an
// unterminated last line is not returned. Lines the mailer appends during the scan are left for the
// next run. If the log is replaced, shrinks or is rewritten meanwhile, the
// source says so in `change` (see LogChange). It knows nothing of mailers.
//
// A rotated family (see log_family.h) is read the same way, member after
// member, oldest first, as one stream of lines: a session that a rotation
// split is read whole. A gzip member is inflated block by block in memory.
// Lines a member repeats from the end of the member before (a copy made by
// a `copytruncate` rotation before the cut) are passed over, so that they
// count once. A rotated member's last line counts also without its line end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/platform.h"

namespace qorva {

class ScanDiagnostics;

// One file of the log.
struct LogMember {
  std::string path;
  bool gzip = false;          // compressed by gzip
  bool live = true;           // the file the mailer writes (not a rotated copy)
  FileStatus status;          // as it was found
  bool hasReference = false;  // `reference` is set
  // The reference the member's year-less dates are placed against (see
  // core/date_clock.h): "today", the time of the next member's first line,
  // or the member's modification time, which is not firm.
  LocalDateTime reference;
  bool firmReference = true;
  // Where reading a plain member begins: the start of a line that an
  // earlier run kept as its place (an archive's incremental run); 0 the
  // first byte.
  int64_t startOffset = 0;
  // With `checked` (a rotated copy) it is opened as KeepOwnedMembers
  // checked it: a link only when the sysop allowed one at its name, owned
  // by `owner` (the live log's) or the running user, and still the file
  // found.
  bool checked = false;
  bool mayBeLink = false;
  uint32_t owner = 0;
};

// What the lines of the member read last tell of the member that follows:
// hashes of its first line, of all its lines, and of its last lines.
struct LineTrail {
  bool active = false;  // kept only for a family
  uint64_t first = 0;
  uint64_t whole = 0;
  int64_t count = 0;
  std::vector<uint64_t> last;  // a ring of the last kTrailLines hashes
  std::size_t next = 0;        // where the ring takes the next hash
};
// Lines of a member's end compared with the start of the next member; a
// repeated stretch longer than this is found only when it is the whole
// member before.
inline constexpr std::size_t kTrailLines = 4096;

struct Inflater;

inline constexpr std::size_t kLogBlockSize = 1 << 20;
inline constexpr std::size_t kMaxLogLine = 255;
// Bytes of the log's start and of its last block kept to find out at the end
// of the scan whether the file still holds what was read.
inline constexpr std::size_t kLogSampleSize = 4096;

// What happened to the log while it was read.
enum class LogChange {
  kNone,
  // The path names another file now, or none: the file opened at the start
  // was still read whole, as it was when the scan began.
  kReplaced,
  // The file got shorter than it was at the start, or bytes already read
  // changed: what was read can no longer be trusted, and the scan stopped.
  kShrank,
};

struct LineSource {
  LineSource();
  ~LineSource();  // closes the log if a scan left it open
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  std::string path;             // the log being read
  FileHandle file;              // the log, open from the first block to the end of the scan
  FileStatus opened;            // the opened file as it was, to notice a replacement
  int64_t limit = -1;           // size of the log when it was opened; -1 before that
  int64_t position = 0;         // offset of the next block; -1 once the end was reached
  std::vector<char> block;      // the block last read
  std::size_t blockLength = 0;  // bytes in the block
  std::size_t cursor = 0;       // next byte to take from the block
  bool skipLineFeed = false;    // the last line ended with CR: an LF right behind it belongs to it
  bool gaveUp = false;          // the log could not be opened; the scan ended early
  LogChange change = LogChange::kNone;
  std::string carry;            // a line that began in the previous block (at most 255 bytes)
  std::string head;             // the log's first bytes, as read

  std::vector<LogMember> members;  // oldest first; one for a single log
  std::size_t member = 0;          // the member being read
  bool memberEnded = false;        // the member was read to its end
  bool memberBegun = false;        // a member began: its year reference is for the caller to take
  std::unique_ptr<Inflater> inflater;  // the gzip member's state
  int64_t finishedBytes = 0;       // file sizes of the members read before this one
  int64_t totalBytes = 0;          // file sizes of all members (for the progress)
  std::vector<std::string> damaged;  // gzip members whose data broke off: "path (reason)"
  std::vector<std::string> refused;  // rotated members not read: "path is a symbolic link"
  LineTrail trail;
  int64_t skipLines = 0;           // lines of this member that repeat the member before
  int64_t lineStart = 0;           // offset in the member of the last line returned
  int64_t lineEnd = 0;             // offset behind its line end (a CR's LF may follow)
};

// Starts reading `path` from its first byte: position 0, no block. A log
// still open from an earlier scan is closed.
void ResetLineSource(LineSource& source, const std::string& path);

// Starts reading the family `members` (oldest first) as one log.
void ResetLineSource(LineSource& source, std::vector<LogMember> members);

// Bytes read so far and bytes in all, for the progress shown (the files'
// sizes: a gzip member counts its compressed bytes).
int64_t LineSourceDone(const LineSource& source);
int64_t LineSourceTotal(const LineSource& source);

// The next line and true, or false when the log is exhausted. `line` stays
// valid until the next call. A log that cannot be read ends the run
// through `diagnostics`.
bool NextLineView(LineSource& source, ScanDiagnostics& diagnostics, std::string_view& line);

// Closes the log and gives the block back (the end of the scan does this
// itself; a scan cut short by a fatal error leaves it to the next reset or
// the end of the run).
void CloseLineSource(LineSource& source);

}  // namespace qorva
