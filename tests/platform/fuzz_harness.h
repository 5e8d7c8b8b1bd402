#pragma once
// Outside input of the platform layer: the mount table the drive letters
// are built from, and a kernel release text. Shared by the fuzz target and
// the test that replays what it found.
#include <string_view>
#include <vector>

#include "platform/posix/drives.h"

namespace qorva::test {

// The lines of a mount table, parsed and turned into drive letters with
// their kinds; the first line is also read as a kernel release.
inline void FeedMountTable(std::string_view text) {
  const std::vector<MountEntry> table = ParseMountTable(text);
  for (const MountEntry& drive : DriveMounts(table)) DriveKindText(drive.type);
  int major = 0;
  int minor = 0;
  LinuxNameText(text.substr(0, text.find('\n')), major, minor);
}

}  // namespace qorva::test
