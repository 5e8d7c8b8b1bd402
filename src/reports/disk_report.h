#pragma once
// The disk report: size, free space, label and a bar of the free or used
// share of the drives named by the `disk` setting (drive letters C to Z,
// mapped onto mounted file systems by the platform layer).
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

// The drive letters a drive word stands for, in order: the word upper-cased,
// or "C" to "Z" when it holds a "*" anywhere; A, B and anything that is not
// a letter C to Z are left out.
std::string DiskLetters(std::string_view driveWord);

// Length of a drive's bar: the free share (mode 0) or the used share
// (mode 1) of 40 characters, cut toward zero.
int64_t DiskBarLength(int mode, int64_t totalBytes, int64_t freeBytes);

}  // namespace qorva
