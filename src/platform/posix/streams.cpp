/*
 * Wraps stdio writing, flushing and closing as true-or-false results; since writes are buffered,
 * an error may first show at flush or close.
 */
#include "platform/streams.h"

namespace qorva {

bool WriteToStream(std::FILE* stream, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool FlushStream(std::FILE* stream) { return std::fflush(stream) == 0; }

bool CloseStream(std::FILE* stream) { return std::fclose(stream) == 0; }

std::FILE* StandardOutput() { return stdout; }

std::FILE* StandardError() { return stderr; }

}  // namespace qorva
