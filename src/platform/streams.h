#pragma once
// Writing to a C stream: the console's standard output and standard error,
// and the self-log file opened by OpenAppendStream (platform/safe_files.h).
#include <cstdio>
#include <string_view>

namespace qorva {

// Writes every byte of `bytes`; false when the stream took fewer.
bool WriteToStream(std::FILE* stream, std::string_view bytes);
// Hands what the stream holds to the system; false on a failure.
bool FlushStream(std::FILE* stream);
// Flushes and closes the stream; false when either failed.
bool CloseStream(std::FILE* stream);

// The program's standard output and standard error.
std::FILE* StandardOutput();
std::FILE* StandardError();
// True when the two streams lead to the same file or terminal (a shell's
// 2>&1, or both on one terminal).
bool SameDestination(std::FILE* a, std::FILE* b);

}  // namespace qorva
