/*
 * Turns stdio results into success flags and compares two streams by the file behind them.
 */
#include "platform/streams.h"

#include <sys/stat.h>

namespace qorva {

bool WriteToStream(std::FILE* stream, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool FlushStream(std::FILE* stream) { return std::fflush(stream) == 0; }

// Buffered bytes may fail to be written only here; the stream is gone even on false.
bool CloseStream(std::FILE* stream) { return std::fclose(stream) == 0; }

std::FILE* StandardOutput() { return stdout; }

std::FILE* StandardError() { return stderr; }

bool SameDestination(std::FILE* a, std::FILE* b) {
  struct stat sa {}, sb {};
  if (a == nullptr || b == nullptr || ::fstat(::fileno(a), &sa) != 0 || ::fstat(::fileno(b), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qorva
