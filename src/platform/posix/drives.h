#pragma once
// Drive letters on a system without them: letter C is "/", D to Z are the
// other mounted file systems backed by a device or a network share, in
// mount-table order.
#include <string>
#include <string_view>
#include <vector>

namespace qorva {

struct MountEntry {
  std::string source;      // device or share, e.g. "/dev/sda1", "//srv/share"
  std::string mountPoint;  // directory, with "\040"-style escapes decoded
  std::string type;        // file-system type, e.g. "ext4"
};

// The lines of /proc/self/mounts (or /etc/mtab).
std::vector<MountEntry> ParseMountTable(std::string_view text);

// Mount points for the letters C, D, ... in order: "/" first, then every
// device- or network-backed file system (pseudo file systems, images and
// repeated mount points left out), at most 24.
std::vector<MountEntry> DriveMounts(const std::vector<MountEntry>& table);

// The kind of a file system as a label: "(FAT)", "(NTFS)", "(NETWORK)",
// "(CD-ROM)", "(EXT2)", "(HPFS)", else the upper-cased type in brackets.
std::string DriveKindText(std::string_view type);

// "Linux 6.1" from a kernel release such as "6.1.0-18-amd64"; the numbers
// are also given back.
std::string LinuxNameText(std::string_view release, int& major, int& minor);

}  // namespace qorva
