/*
 * Feeds fixed text to the functions that list drives from a mount table, name a file system type
 * and read a kernel release, then queries the real platform object. The last test depends on the
 * live system, so for values that vary between machines it checks bounds and a prefix instead of
 * exact figures.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/posix/drives.h"

namespace qorva {
namespace {

TEST(DrivesTest, LettersFollowTheMountTable) {
  // Five of the ten lines become drives, in table order. The proc, tmpfs and squashfs mounts, the
  // second /boot/efi and the short last line yield none. The octal escape \040 is a space, hence
  // "/mnt/fido files".
  const char* table =
      "overlay / overlay rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev tmpfs rw 0 0\n"
      "/dev/sda1 /boot/efi vfat rw 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "//server/share /mnt/fido\\040files cifs rw 0 0\n"
      "/dev/sdb1 /media/cd iso9660 ro 0 0\n"
      "/dev/sda1 /boot/efi vfat rw 0 0\n"
      "srv:/export /nfs nfs4 rw 0 0\n"
      "broken line\n";
  std::vector<MountEntry> drives = DriveMounts(ParseMountTable(table));
  std::vector<std::string> points;
  for (const MountEntry& d : drives) points.push_back(d.mountPoint);
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/boot/efi", "/mnt/fido files", "/media/cd", "/nfs"}));
  EXPECT_EQ(drives[0].type, "overlay");
}

TEST(DrivesTest, KindNames) {
  struct Case {
    const char* type;
    const char* text;
  } cases[] = {{"vfat", "(FAT)"},     {"msdos", "(FAT)"},     {"ntfs3", "(NTFS)"},
               {"nfs", "(NETWORK)"},  {"cifs", "(NETWORK)"},  {"iso9660", "(CD-ROM)"},
               {"udf", "(CD-ROM)"},   {"ext2", "(EXT2)"},     {"hpfs", "(HPFS)"},
               {"ext4", "(EXT4)"},    {"xfs", "(XFS)"},       {"", "-"}};
  for (const auto& c : cases) EXPECT_EQ(DriveKindText(c.type), c.text) << c.type;
}

TEST(DrivesTest, LinuxNameAndVersion) {
  int major = 0, minor = 0;
  EXPECT_EQ(LinuxNameText("6.1.0-18-amd64", major, minor), "Linux 6.1");
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(LinuxNameText("5.15", major, minor), "Linux 5.15");
  // The variables still come from the calls above, so this also shows that an earlier version does
  // not leak into the text.
  EXPECT_EQ(LinuxNameText("", major, minor), "Linux 0.0");
}

TEST(DrivesTest, RealSystemAnswersForRootOnly) {
  auto platform = MakePosixPlatform();
  DriveInfo c = platform->QueryDrive('C');
  EXPECT_TRUE(c.present);
  EXPECT_EQ(c.mountPoint, "/");
  EXPECT_GT(c.totalBytes, 0);
  EXPECT_FALSE(c.label.empty());
  DriveInfo a = platform->QueryDrive('A');
  EXPECT_FALSE(a.present);
  EXPECT_EQ(a.totalBytes, -1);
  EXPECT_EQ(a.label, "");
  EXPECT_FALSE(platform->QueryDrive('1').present);
  EXPECT_EQ(platform->OsNameText().rfind("Linux ", 0), 0u);
  EXPECT_GT(platform->AvailableMemory(), 0);
  // The bound is the largest signed 32-bit value, which must hold even with more memory free.
  EXPECT_LE(platform->AvailableMemory(), 2147483647);
}

}  // namespace
}  // namespace qorva
