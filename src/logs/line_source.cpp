#include "logs/line_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include <zlib.h>

#include "core/text.h"
#include "logs/scan_pipe.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// A log another program holds locked is asked for again once a second;
// after this many failed attempts in a row the scan gives up on it.
constexpr int kOpenAttempts = 10;

// Ends the run naming the log and the system's reason.
[[noreturn]] void LogReadFailure(ScanDiagnostics& diagnostics, int error, const std::string& path) {
  diagnostics.Fail("Can't read log " + path + ": " + ErrorReason(error));
  std::abort();  // not reached: Fail ends the run with the fatal-exit error
}

}  // namespace

// The inflate state of a gzip member and its compressed input.
struct Inflater {
  Inflater() { inflateInit2(&stream, 15 + 32); }  // a gzip header, told by its magic bytes
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream stream{};
  std::vector<unsigned char> input = std::vector<unsigned char>(1 << 16);
  bool streamEnded = false;  // the last gzip stream ended cleanly
  bool done = false;         // no more data: the end of the file, or damage
};

namespace {

// Opens the log for the whole scan. Only a plain file is read: a named pipe
// or a device would never end (O_NONBLOCK keeps the open itself from
// waiting for a pipe's writer). Its size now is where the scan stops.
bool OpenLog(ScanDiagnostics& diagnostics, LineSource& source) {
  const LogMember& member = source.members[source.member];
  if (member.checked) {
    // A rotated copy is read only when it is still the file that was
    // checked; one swapped for another meanwhile is left out.
    FileHandle file;
    RewriteRefusal refusal = RewriteRefusal::kNone;
    FileStatus status;
    if (OpenOwnedInput(source.path, member.mayBeLink, member.owner, file, refusal) == 0 &&
        file.Status(status) == 0 && !status.SameFile(member.status)) {
      refusal = RewriteRefusal::kOther;
    }
    if (refusal != RewriteRefusal::kNone) {
      source.refused.push_back(source.path + " " +
                               (refusal == RewriteRefusal::kOther ? "was replaced" : RewriteRefusalText(refusal)));
      return false;
    }
    source.file = std::move(file);
    source.opened = status;
    source.limit = status.size;
    return true;
  }
  for (int attempt = 1;; ++attempt) {
    FileHandle file;
    const int openError = OpenInput(source.path, file);
    if (openError == 0) {
      FileStatus status;
      const int err = file.Status(status);
      if (err != 0) LogReadFailure(diagnostics, err, source.path);
      source.file = std::move(file);
      source.opened = status;
      source.limit = status.size;
      return true;
    }
    // A missing file or a permission does not go away by waiting.
    if (openError != kDosSharingConflict) LogReadFailure(diagnostics, openError, source.path);
    if (attempt >= kOpenAttempts) {
      source.gaveUp = true;
      return false;
    }
    diagnostics.Pause(100);
  }
}

// Reads into `buffer` at `offset` until it is full or the file ends; the
// number of bytes read.
std::size_t ReadAt(ScanDiagnostics& diagnostics, const LineSource& source, char* buffer, std::size_t size,
                   int64_t offset) {
  std::size_t got = 0;
  const int err = source.file.ReadAt(offset, buffer, size, got);
  if (err != 0) LogReadFailure(diagnostics, err, source.path);
  return got;
}

// True when the open file still holds, where they were read, the log's first
// bytes and the bytes of the last block up to the end: a log truncated and
// written again during the scan shows other bytes there.
bool StillHoldsWhatWasRead(ScanDiagnostics& diagnostics, const LineSource& reader) {
  FileStatus status;
  const int err = reader.file.Status(status);
  if (err != 0) LogReadFailure(diagnostics, err, reader.path);
  if (status.size < reader.limit) return false;
  char sample[kLogSampleSize];
  if (ReadAt(diagnostics, reader, sample, reader.head.size(), 0) != reader.head.size() ||
      std::memcmp(sample, reader.head.data(), reader.head.size()) != 0) {
    return false;
  }
  const std::size_t tail = std::min(reader.blockLength, kLogSampleSize);
  // An empty log has no last block to compare (and no buffer behind it).
  if (tail == 0) return true;
  const char* expected = reader.block.data() + reader.blockLength - tail;
  return ReadAt(diagnostics, reader, sample, tail, reader.limit - static_cast<int64_t>(tail)) == tail &&
         std::memcmp(sample, expected, tail) == 0;
}

// True when the path still names the file that was opened.
bool PathNamesOpenedFile(const LineSource& reader) {
  FileStatus status;
  return GetFileStatus(reader.path, status) == 0 && status.SameFile(reader.opened);
}

// The end of a member: checks that a plain file is still what was read
// (and that the live log's path still names it), closes it and gives the
// block back.
void FinishMember(ScanDiagnostics& diagnostics, LineSource& reader) {
  if (reader.file.IsOpen() && !reader.inflater && reader.change == LogChange::kNone) {
    if (!StillHoldsWhatWasRead(diagnostics, reader)) {
      reader.change = LogChange::kShrank;
    } else if (reader.members[reader.member].live && !PathNamesOpenedFile(reader)) {
      reader.change = LogChange::kReplaced;
    }
  }
  CloseLineSource(reader);
  reader.memberEnded = true;
}

// Notes a gzip member whose data broke off; what came before still counts.
void NoteDamage(LineSource& reader, const char* reason) {
  reader.damaged.push_back(reader.path + " (" + (reason != nullptr ? reason : "damaged data") + ")");
  reader.inflater->done = true;
}

// Inflates the next block of a gzip member; the number of bytes.
std::size_t InflateBlock(ScanDiagnostics& diagnostics, LineSource& reader) {
  Inflater& in = *reader.inflater;
  z_stream& z = in.stream;
  z.next_out = reinterpret_cast<Bytef*>(reader.block.data());
  z.avail_out = static_cast<uInt>(kLogBlockSize);
  while (z.avail_out > 0 && !in.done) {
    if (z.avail_in == 0) {
      std::size_t got = 0;
      if (const int err = reader.file.Read(in.input.data(), in.input.size(), got); err != 0)
        LogReadFailure(diagnostics, err, reader.path);
      if (got == 0) {
        if (!in.streamEnded) NoteDamage(reader, "unexpected end of file");
        in.done = true;
        break;
      }
      z.next_in = in.input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // gzip allows several streams one after another in one file.
      in.streamEnded = true;
      inflateReset(&z);
    } else if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_in == 0)) {
      if (rc == Z_OK) in.streamEnded = false;
    } else {
      NoteDamage(reader, z.msg);
    }
  }
  return kLogBlockSize - z.avail_out;
}

// Reads the next block of the member, never past the size a plain file had
// when it was opened. Returns false at the member's end.
bool ReadBlock(ScanDiagnostics& diagnostics, LineSource& reader) {
  if (reader.position < 0 || reader.memberEnded) return false;
  const LogMember& member = reader.members[reader.member];
  if (!reader.file.IsOpen()) {
    if (reader.position > 0 || !OpenLog(diagnostics, reader)) {
      reader.memberEnded = true;
      return false;
    }
    if (member.gzip) {
      reader.inflater = std::make_unique<Inflater>();
    } else if (member.startOffset > 0) {
      reader.position = std::min(member.startOffset, reader.limit);
    }
  }
  if (reader.block.size() < kLogBlockSize) reader.block.resize(kLogBlockSize);
  std::size_t got = 0;
  if (reader.inflater) {
    got = InflateBlock(diagnostics, reader);
    if (got == 0) {
      FinishMember(diagnostics, reader);
      return false;
    }
  } else {
    if (reader.position >= reader.limit) {
      FinishMember(diagnostics, reader);
      return false;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<int64_t>(reader.limit - reader.position, kLogBlockSize));
    got = ReadAt(diagnostics, reader, reader.block.data(), want, reader.position);
    if (got < want) {
      // The log got shorter than it was when the scan began.
      reader.change = LogChange::kShrank;
      FinishMember(diagnostics, reader);
      return false;
    }
  }
  if (reader.position == 0) reader.head.assign(reader.block.data(), std::min(got, kLogSampleSize));
  reader.blockLength = got;
  reader.cursor = 0;
  reader.position += static_cast<int64_t>(got);
  return true;
}

// Finds the first CR or LF in [from, end), or nullptr. Log lines are
// short: eight bytes are tested at a time rather than calling memchr twice
// per line.
const char* FindLineEnd(const char* from, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = from;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t lf = word ^ (kOnes * '\n');
    const uint64_t cr = word ^ (kOnes * '\r');
    // A byte of `lf` or `cr` is zero where the word holds LF or CR; the
    // test below marks the first such byte exactly (later marks may be
    // false, but only the first one is used).
    const uint64_t marks = ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
    if (marks != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(marks) / 8);
      } else {
        break;  // the byte loop below finds it
      }
    }
  }
  for (; p < end; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return nullptr;
}

uint64_t LineHash(std::string_view line) { return std::hash<std::string_view>{}(line); }

void Remember(LineTrail& trail, std::string_view line) {
  const uint64_t h = LineHash(line);
  if (trail.count == 0) trail.first = h;
  trail.whole = trail.whole * 0x100000001B3ULL ^ h;
  ++trail.count;
  if (trail.last.size() < kTrailLines) {
    trail.last.push_back(h);
  } else {
    trail.last[trail.next] = h;
  }
  trail.next = (trail.next + 1) % kTrailLines;
}

// The last hashes of the trail, oldest first.
std::vector<uint64_t> TrailEnd(const LineTrail& trail) {
  std::vector<uint64_t> end(trail.last.begin() + static_cast<std::ptrdiff_t>(trail.last.size() < kTrailLines ? 0 : trail.next),
                            trail.last.end());
  end.insert(end.end(), trail.last.begin(),
             trail.last.begin() + static_cast<std::ptrdiff_t>(trail.last.size() < kTrailLines ? 0 : trail.next));
  return end;
}

// The number of lines at the start of `member` that repeat the end of the
// member before: the whole member before, when it comes again at the
// start (a copy taken before the cut), else the longest stretch of its last
// lines that the new member begins with.
int64_t RepeatedLines(ScanDiagnostics& diagnostics, const LineTrail& trail, const LogMember& member) {
  if (trail.count == 0) return 0;
  LineSource probe;
  LogMember copy = member;
  copy.live = false;
  ResetLineSource(probe, {copy});
  std::vector<uint64_t> start;
  uint64_t whole = 0;
  int64_t count = 0;
  std::string_view line;
  while ((count < trail.count || start.size() < kTrailLines) && NextLineView(probe, diagnostics, line)) {
    const uint64_t h = LineHash(line);
    if (count == 0 && h != trail.first && std::find(trail.last.begin(), trail.last.end(), h) == trail.last.end()) {
      return 0;  // the usual case: the new member begins with a line of its own
    }
    if (start.size() < kTrailLines) start.push_back(h);
    if (count < trail.count) whole = whole * 0x100000001B3ULL ^ h;
    ++count;
    if (count == trail.count && whole == trail.whole && start.front() == trail.first) return count;
    if (count >= static_cast<int64_t>(kTrailLines) && start.front() != trail.first) break;
  }
  const std::vector<uint64_t> end = TrailEnd(trail);
  for (std::size_t k = 0; k < end.size(); ++k) {
    const std::size_t length = end.size() - k;
    if (length > start.size() || end[k] != start[0]) continue;
    if (std::equal(end.begin() + static_cast<std::ptrdiff_t>(k), end.end(), start.begin()))
      return static_cast<int64_t>(length);
  }
  return 0;
}

// Starts reading the member at `index`: nothing of the member before is
// kept but its trail.
void BeginMember(LineSource& reader, std::size_t index) {
  CloseLineSource(reader);
  reader.member = index;
  reader.path = reader.members[index].path;
  reader.limit = -1;
  reader.position = 0;
  reader.skipLineFeed = false;
  reader.memberEnded = false;
  reader.memberBegun = true;
  reader.carry.clear();
  reader.head.clear();
  reader.skipLines = 0;
}

// Moves on to the next member; false when there is none or the scan had to
// stop (the position is then -1).
bool NextMember(ScanDiagnostics& diagnostics, LineSource& reader) {
  reader.finishedBytes += reader.members[reader.member].status.size;
  if (reader.change == LogChange::kShrank || reader.member + 1 >= reader.members.size()) {
    reader.position = -1;
    return false;
  }
  BeginMember(reader, reader.member + 1);
  if (reader.trail.active) {
    reader.skipLines = RepeatedLines(diagnostics, reader.trail, reader.members[reader.member]);
    reader.trail = LineTrail{};
    reader.trail.active = true;
  }
  return true;
}

// The next line of the member being read, or false at its end.
bool NextMemberLine(LineSource& reader, ScanDiagnostics& diagnostics, std::string_view& line) {
  bool carrying = false;  // the line began in an earlier block and is collected in `carry`
  for (;;) {
    if (reader.cursor >= reader.blockLength) {
      if (!carrying) reader.carry.clear();
      if (!ReadBlock(diagnostics, reader)) {
        // A rotated member is complete: its last line counts without its
        // line end. The live log's may still be being written.
        if (carrying && !reader.members[reader.member].live && reader.change != LogChange::kShrank) {
          reader.lineEnd = reader.limit;
          line = reader.carry;
          return true;
        }
        return false;
      }
    }
    const char* data = reader.block.data();
    const char* from = data + reader.cursor;
    const char* end = data + reader.blockLength;
    if (reader.skipLineFeed) {
      reader.skipLineFeed = false;
      if (*from == '\n') {
        ++reader.cursor;
        continue;
      }
    }
    if (!carrying) reader.lineStart = reader.position - static_cast<int64_t>(reader.blockLength - reader.cursor);
    const char* stop = FindLineEnd(from, end);
    const std::size_t length = static_cast<std::size_t>((stop != nullptr ? stop : end) - from);
    if (stop == nullptr) {
      // The line goes on in the next block: keep what fits of it.
      if (!carrying) reader.carry.clear();
      carrying = true;
      if (reader.carry.size() < kMaxLogLine) {
        reader.carry.append(from, std::min(length, kMaxLogLine - reader.carry.size()));
      }
      reader.cursor = reader.blockLength;
      continue;
    }
    reader.skipLineFeed = *stop == '\r';
    reader.cursor += length + 1;
    reader.lineEnd = reader.position - static_cast<int64_t>(reader.blockLength - reader.cursor);
    if (carrying) {
      if (reader.carry.size() < kMaxLogLine) {
        reader.carry.append(from, std::min(length, kMaxLogLine - reader.carry.size()));
      }
      line = reader.carry;
    } else {
      line = std::string_view(from, std::min(length, kMaxLogLine));
    }
    return true;
  }
}

}  // namespace

void CloseLineSource(LineSource& reader) {
  reader.file.Reset();
  reader.inflater.reset();
  reader.blockLength = 0;
  reader.cursor = 0;
  std::vector<char>().swap(reader.block);
}

void ResetLineSource(LineSource& reader, const std::string& path) {
  LogMember member;
  member.path = ResolveCaseInsensitive(path);
  ResetLineSource(reader, std::vector<LogMember>{std::move(member)});
}

void ResetLineSource(LineSource& reader, std::vector<LogMember> members) {
  reader.members = std::move(members);
  if (reader.members.empty()) reader.members.emplace_back();
  reader.gaveUp = false;
  reader.change = LogChange::kNone;
  reader.finishedBytes = 0;
  reader.totalBytes = 0;
  for (const LogMember& m : reader.members) reader.totalBytes += m.status.size;
  reader.damaged.clear();
  reader.refused.clear();
  reader.trail = LineTrail{};
  reader.trail.active = reader.members.size() > 1;
  BeginMember(reader, 0);
}

int64_t LineSourceTotal(const LineSource& reader) {
  return reader.members.size() > 1 ? reader.totalBytes : reader.limit;
}

int64_t LineSourceDone(const LineSource& reader) {
  if (reader.position < 0) return LineSourceTotal(reader);
  if (reader.members.size() <= 1) return reader.position;
  const int64_t within = reader.inflater ? static_cast<int64_t>(reader.inflater->stream.total_in) : reader.position;
  return reader.finishedBytes + within;
}

bool NextLineView(LineSource& reader, ScanDiagnostics& diagnostics, std::string_view& line) {
  for (;;) {
    if (reader.position >= 0 && NextMemberLine(reader, diagnostics, line)) {
      if (reader.trail.active) Remember(reader.trail, line);
      if (reader.skipLines > 0) {
        --reader.skipLines;
        continue;
      }
      return true;
    }
    if (reader.position < 0 || !NextMember(diagnostics, reader)) return false;
  }
}

LineSource::LineSource() = default;
LineSource::~LineSource() { CloseLineSource(*this); }

}  // namespace qorva
