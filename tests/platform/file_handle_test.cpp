/*
 * Follows a FileHandle through its life: opened by CreateExclusive or OpenInput, used for
 * sequential and positioned access, moved between owners and closed. The tests check real
 * descriptors and file contents as well as return codes, where 0 means success. A handle that
 * holds nothing must answer with errors, and a failed open must leave it in that state.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// F_GETFD changes nothing and fails on a closed number. The system may reuse a closed number, so
// probe before anything else is opened.
bool DescriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileHandleTest, WritesReadsAndClosesExactlyOnce) {
  TempDir dir;
  const std::string path = dir.str() + "data";
  FileHandle out;
  ASSERT_EQ(CreateExclusive(path, 0640, out), 0);
  EXPECT_EQ(out.Write("hello world", 11), 0);
  EXPECT_EQ(out.Position(), 11);
  // The text becomes "Jello world", and cutting it to 5 bytes leaves "Jello".
  EXPECT_EQ(out.WriteAt(0, "J", 1), 0);
  EXPECT_EQ(out.Truncate(5), 0);
  EXPECT_EQ(out.Sync(), 0);
  FileStatus st;
  ASSERT_EQ(out.Status(st), 0);
  EXPECT_TRUE(st.regular);
  EXPECT_FALSE(st.directory);
  EXPECT_EQ(st.size, 5);
  // The umask may clear group bits of 0640, so just the owner's bits are compared.
  EXPECT_EQ(st.mode & 0700, 0600);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(out.Close(), 0);  // nothing held any more
  EXPECT_EQ(ReadFile(path), "Jello");

  FileHandle in;
  ASSERT_EQ(OpenInput(path, in), 0);
  char buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(in.Read(buffer, 3, got), 0);
  EXPECT_EQ(std::string(buffer, got), "Jel");
  EXPECT_EQ(in.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "lo");
  EXPECT_EQ(in.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);  // the end
  // The reads above left the handle at the end of the file, yet a read at offset 1 still gets the
  // last four bytes.
  EXPECT_EQ(in.ReadAt(1, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "ello");
}

TEST(FileHandleTest, OwnershipMovesAndTheFileClosesWithItsOwner) {
  TempDir dir;
  const std::string path = dir.str() + "data";
  WriteFile(path, "x");
  // Declared outside the block so that the number can still be probed once all three handles are
  // gone.
  int fd = -1;
  {
    FileHandle first;
    ASSERT_EQ(OpenInput(path, first), 0);
    fd = first.fd();
    FileHandle second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.fd(), fd);
    FileHandle third;
    ASSERT_EQ(OpenInput(path, third), 0);
    const int replaced = third.fd();
    // The target already owns a descriptor here. Assignment must close that one before taking over
    // the other, or it would leak.
    third = std::move(second);
    EXPECT_FALSE(DescriptorOpen(replaced));
    EXPECT_EQ(third.fd(), fd);
    EXPECT_TRUE(DescriptorOpen(fd));
  }
  EXPECT_FALSE(DescriptorOpen(fd));
}

TEST(FileHandleTest, AClosedHandleReportsErrorsAndAFailedOpenHoldsNothing) {
  TempDir dir;
  FileHandle file;
  FileStatus st;
  std::size_t got = 0;
  char byte = 0;
  EXPECT_NE(file.Status(st), 0);
  EXPECT_NE(file.Read(&byte, 1, got), 0);
  EXPECT_NE(file.ReadAt(0, &byte, 1, got), 0);
  EXPECT_NE(file.Write("x", 1), 0);
  EXPECT_NE(file.Truncate(0), 0);
  // Failure is -1 because 0 is a valid position.
  EXPECT_EQ(file.Position(), -1);

  EXPECT_EQ(OpenInput(dir.str() + "missing", file), kDosFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(OpenInput(dir.str(), file), kDosAccessDenied);  // a directory
  EXPECT_FALSE(file.IsOpen());
  WriteFile(dir.str() + "taken", "old");
  EXPECT_EQ(CreateExclusive(dir.str() + "taken", 0644, file), kDosFileExists);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadFile(dir.str() + "taken"), "old");
}

}  // namespace
}  // namespace qorva
