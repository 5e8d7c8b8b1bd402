/*
 * Turns mount-table text into the list behind the drive letters, and makes labels for file-system
 * types and kernel releases. ParseMountTable splits and decodes the lines, and DriveMounts filters
 * its result, where the index in the vector decides the letter. The functions work only on their
 * arguments and read no system state themselves.
 */
#include "platform/posix/drives.h"

#include <array>

namespace qorva {
namespace {

constexpr int kMaxLetters = 24;  // C to Z

// /proc/mounts writes blanks, tabs, newlines and backslashes as "\ooo".
std::string DecodeOctal(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
    // Anything else is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      std::string_view digits = field.substr(i + 1, 3);
      bool octal = digits.size() == 3;
      int value = 0;
      for (char d : digits) {
        if (d < '0' || d > '7') octal = false;
        value = value * 8 + (d - '0');
      }
      // Three octal digits reach 511, so "\777" does not fit a byte and stays literal.
      if (octal && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsNetworkType(std::string_view type) {
  static constexpr std::array<std::string_view, 8> kNetwork = {
      "nfs", "nfs4", "cifs", "smb", "smb3", "smbfs", "ncpfs", "afs"};
  for (std::string_view t : kNetwork)
    if (type == t) return true;
  return false;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::array<std::string_view, 3> fields;
    std::size_t at = 0;
    int count = 0;
    while (count < 3 && at < line.size()) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
      // The count moves only when a field was really read, so trailing blanks do not count as one.
      if (at > start) fields[static_cast<std::size_t>(count++)] = line.substr(start, at - start);
    }
    // The count is tested first: only with three fields is fields[0] sure to hold a character to
    // look at.
    if (count < 3 || fields[0][0] == '#') continue;
    entries.push_back({DecodeOctal(fields[0]), DecodeOctal(fields[1]), std::string(fields[2])});
  }
  return entries;
}

std::vector<MountEntry> DriveMounts(const std::vector<MountEntry>& table) {
  std::vector<MountEntry> drives;
  // Stands in when the table has no "/" entry, so that the first letter exists in every case.
  MountEntry root{"", "/", ""};
  for (const MountEntry& e : table)
    if (e.mountPoint == "/") root = e;  // the last mount on "/" is the one in effect
  drives.push_back(root);
  for (const MountEntry& e : table) {
    if (static_cast<int>(drives.size()) >= kMaxLetters) break;
    // Loop devices carry images and are left out. Network shares are known by type, since their
    // source is no /dev path.
    bool backed = (e.source.rfind("/dev/", 0) == 0 && e.source.rfind("/dev/loop", 0) != 0) ||
                  IsNetworkType(e.type);
    if (!backed || e.type == "squashfs") continue;
    bool known = false;
    // The first entry for a mount point wins. This also skips "/", which is already in the list.
    for (const MountEntry& d : drives)
      if (d.mountPoint == e.mountPoint) known = true;
    if (!known) drives.push_back(e);
  }
  return drives;
}

std::string DriveKindText(std::string_view type) {
  if (type == "vfat" || type == "msdos") return "(FAT)";
  if (type == "ntfs" || type == "ntfs3") return "(NTFS)";
  if (IsNetworkType(type)) return "(NETWORK)";
  if (type == "iso9660" || type == "udf") return "(CD-ROM)";
  if (type == "ext2") return "(EXT2)";
  if (type == "hpfs") return "(HPFS)";
  if (type.empty()) return "-";
  // Other types keep their name: "ext4" gives "(EXT4)".
  std::string upper(type);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return "(" + upper + ")";
}

std::string LinuxNameText(std::string_view release, int& major, int& minor) {
  // A release number too long for an int stops growing instead of wrapping.
  auto number = [&](std::size_t& i) {
    int value = 0;
    // Digits beyond the limit are still skipped, so the index ends on the "." that the caller
    // looks for. Without digits the number is 0.
    for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i)
      if (value < 100000000) value = value * 10 + (release[i] - '0');
    return value;
  };
  std::size_t i = 0;
  major = number(i);
  minor = 0;
  if (i < release.size() && release[i] == '.') {
    ++i;
    minor = number(i);
  }
  return "Linux " + std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace qorva
