/*
 * Runs the platform's file-opening and file-replacing functions against real files in a temporary
 * directory per test. Most tests set up an ordinary file beside a symbolic link, hard link, FIFO
 * or directory, expect an error code or a null stream for the unwanted kind, then read the file
 * back to show that its bytes did not change. The TemporaryFile tests follow the order CreateFor,
 * Write, Commit, and count directory entries to show that no temporary name is left behind. The
 * last test runs OpenForRewrite through a table of names and the refusal expected for each.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/safe_files.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A link planted under a name QORVA writes must never lead to its target.
TEST(SafeFilesTest, PlantedLinksAreNeverFollowed) {
  TempDir dir;
  const std::string victim = dir.str() + "victim";
  WriteFile(victim, "precious");
  const std::string link = dir.str() + "planted";
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  const std::string dangling = dir.str() + "dangling";
  // A dangling link needs its own case: an open that creates missing files and follows links would
  // make "nowhere", which the last check of this test looks for.
  ASSERT_EQ(::symlink((dir.str() + "nowhere").c_str(), dangling.c_str()), 0);

  int fd = -1;
  EXPECT_NE(CreateExclusive(link, 0644, fd), 0);
  EXPECT_NE(CreateExclusive(dangling, 0644, fd), 0);
  EXPECT_NE(OpenExistingForWrite(link, true, fd), 0);
  EXPECT_NE(OpenOrCreateForWrite(link, false, 0644, fd), 0);
  EXPECT_NE(OpenOrCreateForWrite(dangling, false, 0644, fd), 0);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(FileExists(dir.str() + "nowhere"));
}

TEST(SafeFilesTest, OpenOrCreateAppendsToARegularFileAndRefusesOthers) {
  TempDir dir;
  const std::string path = dir.str() + "list";
  int fd = -1;
  // The first call creates the file and the second opens the existing one; "a\nb\n" at the end
  // shows that the second write landed after the first instead of over it.
  ASSERT_EQ(OpenOrCreateForWrite(path, true, 0644, fd), 0);
  EXPECT_EQ(WriteAllBytes(fd, "a\n", 2), 0);
  ::close(fd);
  ASSERT_EQ(OpenOrCreateForWrite(path, true, 0644, fd), 0);
  EXPECT_EQ(WriteAllBytes(fd, "b\n", 2), 0);
  ::close(fd);
  EXPECT_EQ(ReadFile(path), "a\nb\n");

  const std::string fifo = dir.str() + "fifo";
  // No process reads this FIFO, and a plain blocking open for writing would wait for a reader, so
  // the refusal also has to come without hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_NE(OpenOrCreateForWrite(fifo, true, 0644, fd), 0);
  EXPECT_NE(OpenExistingForWrite(dir.str(), false, fd), 0);
}

TEST(SafeFilesTest, TemporaryFileReplacesTargetOnlyWhenCommitted) {
  TempDir dir;
  const std::string target = dir.str() + "Files.Bbs";
  WriteFile(target, "old");
  std::string left;
  {
    TemporaryFile temp;
    ASSERT_EQ(temp.CreateFor(target), 0);
    // Copied out because the object is gone by the time the name is checked. The block ends
    // without a Commit, so destruction alone has to remove the half-written file.
    left = temp.path();
    EXPECT_EQ(temp.Write("half"), 0);
  }
  EXPECT_FALSE(FileExists(left));
  EXPECT_EQ(ReadFile(target), "old");

  TemporaryFile temp;
  ASSERT_EQ(temp.CreateFor(target, 0600), 0);
  EXPECT_EQ(temp.Write("new"), 0);
  const std::string name = temp.path();
  EXPECT_EQ(temp.Commit(target), 0);
  EXPECT_FALSE(FileExists(name));
  EXPECT_EQ(ReadFile(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits. The old target was replaced by the temporary file, so the
  // mode is the 0600 given to CreateFor.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The iterator skips "." and "..", so 1 means the target alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A new file put in place must not replace whatever another program put
// under its name meanwhile, a link included.
TEST(SafeFilesTest, CommitWithoutReplacingLeavesAnExistingEntryAlone) {
  TempDir dir;
  const std::string target = dir.str() + "3d78ee73.PKT";
  const std::string link = dir.str() + "link.PKT";
  WriteFile(target, "theirs");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // The link resolves to an existing file, but it is the entry itself that counts as taken. Each
  // round's temporary file must be gone when the round ends, or the count of 2 below would be
  // higher.
  for (const std::string& taken : {target, link}) {
    TemporaryFile temp;
    ASSERT_EQ(temp.CreateFor(taken), 0);
    EXPECT_EQ(temp.Write("ours"), 0);
    EXPECT_NE(temp.Commit(taken, false), 0);
  }
  EXPECT_EQ(ReadFile(target), "theirs");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  TemporaryFile temp;
  ASSERT_EQ(temp.CreateFor(dir.str() + "new.PKT"), 0);
  EXPECT_EQ(temp.Write("ours"), 0);
  EXPECT_EQ(temp.Commit(dir.str() + "new.PKT", false), 0);
  EXPECT_EQ(ReadFile(dir.str() + "new.PKT"), "ours");
  // The target, the link and new.PKT. The temporary object is still alive here, so Commit itself
  // must have left no second name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(SafeFilesTest, AppendStreamAddsToARegularFileOnly) {
  TempDir dir;
  const std::string path = dir.str() + "qorva.log";
  // Opening the file anew for the second text shows that the stream appends instead of truncating.
  // The text may sit in the stream's buffer until fclose, so its result is checked too.
  for (const char* text : {"one\n", "two\n"}) {
    std::FILE* stream = OpenAppendStream(path);
    ASSERT_NE(stream, nullptr);
    std::fputs(text, stream);
    EXPECT_EQ(std::fclose(stream), 0);
  }
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");

  const std::string link = dir.str() + "planted.log";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  const std::string fifo = dir.str() + "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& refused : {link, fifo, dir.str()}) EXPECT_EQ(OpenAppendStream(refused), nullptr) << refused;
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  // Another user's file (a self-log planted in a shared log directory
  // before root's run) is not written to.
  if (::geteuid() == 0) {
    // Changing the owner needs root, and root may write to the file whatever its mode, so the null
    // stream cannot come from ordinary permission checks.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(OpenAppendStream(path), nullptr);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  }
}

TEST(SafeFilesTest, TemporaryFileInAMissingDirectoryFails) {
  TempDir dir;
  TemporaryFile temp;
  EXPECT_NE(temp.Create(dir.str() + "missing/", "x"), 0);
  EXPECT_FALSE(temp.open());
}

}  // namespace
}  // namespace qorva

namespace qorva {
namespace {

// A hard link planted at a name QORVA writes would have the writes land in
// the linked file: every way of opening a fixed name for writing refuses
// it, while reading it stays allowed.
TEST(SafeFilesTest, HardLinksAreRefusedForWritingOnly) {
  TempDir dir;
  const std::string victim = dir.str() + "victim";
  const std::string name = dir.str() + "QORVA.Dlc";
  WriteFile(victim, "precious\n");
  // Both names now lead to the same inode and neither is a symbolic link, so refusing to follow
  // links would not catch this; the link count of 2 is what tells it apart.
  ASSERT_EQ(::link(victim.c_str(), name.c_str()), 0);
  FileHandle file;
  EXPECT_EQ(OpenExistingForWrite(name, true, file), kDosAccessDenied);
  EXPECT_EQ(OpenExistingForWrite(name, false, file), kDosAccessDenied);
  EXPECT_EQ(OpenOrCreateForWrite(name, true, 0644, file), kDosAccessDenied);
  EXPECT_EQ(OpenExistingForUpdate(name, file), kDosAccessDenied);
  EXPECT_NE(AppendToFile(name, "x"), 0);
  EXPECT_EQ(OpenAppendStream(name), nullptr);
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_EQ(OpenInput(name, file), 0);
}

namespace fs = std::filesystem;

// The check of a file rewritten by name is made on what was opened: the
// reason comes back, and a link is followed only when allowed, then its
// target is checked the same way.
TEST(SafeFilesTest, OpenForRewriteAcceptsOnlyTheRunsOwnSingleFile) {
  TempDir dir;
  WriteFile(dir.str() + "own", "mine\n");
  WriteFile(dir.str() + "linked", "theirs\n");
  ASSERT_EQ(::link((dir.str() + "linked").c_str(), (dir.str() + "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir.str() + "own").c_str(), (dir.str() + "soft").c_str()), 0);
  ASSERT_EQ(::symlink((dir.str() + "hard").c_str(), (dir.str() + "soft-to-hard").c_str()), 0);
  // The relative target is resolved in the link's own directory, so this link points to itself.
  ASSERT_EQ(::symlink("loop", (dir.str() + "loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.str() + "fifo").c_str(), 0600), 0);
  // The target field is the last component of the path expected back, on refusal too:
  // "soft-to-hard" followed gives "hard" with kHardLinks, while "soft" not followed gives "soft".
  struct Case {
    const char* name;
    bool follow;
    RewriteRefusal refusal;
    const char* target;
  } cases[] = {
      {"own", false, RewriteRefusal::kNone, "own"},
      {"missing", false, RewriteRefusal::kMissing, "missing"},
      {"hard", false, RewriteRefusal::kHardLinks, "hard"},
      {"soft", false, RewriteRefusal::kSymbolicLink, "soft"},
      {"soft", true, RewriteRefusal::kNone, "own"},
      {"soft-to-hard", true, RewriteRefusal::kHardLinks, "hard"},
      {"loop", false, RewriteRefusal::kSymbolicLink, "loop"},
      {"fifo", false, RewriteRefusal::kNotRegular, "fifo"},
  };
  for (const Case& c : cases) {
    // Reading and writing must give the same refusal, so the checks cannot depend on the access
    // asked for.
    for (bool write : {false, true}) {
      FileHandle file;
      std::string target;
      // No case expects kOther, so a call that left the refusal unset would fail the comparison,
      // even where kNone is expected.
      RewriteRefusal refusal = RewriteRefusal::kOther;
      const int err = OpenForRewrite(dir.str() + c.name, c.follow, write, file, target, refusal);
      EXPECT_EQ(refusal, c.refusal) << c.name;
      EXPECT_EQ(err == 0, c.refusal == RewriteRefusal::kNone) << c.name;
      EXPECT_EQ(file.IsOpen(), err == 0) << c.name;
      EXPECT_EQ(fs::path(target).filename(), c.target) << c.name;
    }
  }
}

}  // namespace
}  // namespace qorva
