/*
 * Exercises the file layer that gives DOS-style behaviour on a POSIX file system: wildcard search,
 * case-folded lookup, packed times, attributes, copying, status, renaming and path splitting. Most
 * tests build their files in a TempDir of their own, call one group of functions and then look at
 * the disk to confirm the result. Failures come back as DOS error numbers with 0 for success, and
 * the errno table near the end fixes how the two relate.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(WildcardTest, DosPatternsIgnoringAsciiCase) {
  // "*.*" and "file.*" also match names without a dot, as in DOS, but "*.log" does not match
  // "log". Each "?" takes exactly one character, so four of them fit "tmai" and not "tmail". Case
  // is folded for ASCII letters alone, so the bytes 0x80 and 0xA0 stay different.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},        {"*.*", "a.b.c", true},         {"*", "x", true},
      {"*.pkt", "0001ABCD.PKT", true}, {"*.pkt", "x.pkt.bak", false},  {"????.log", "tmai.log", true},
      {"????.log", "tmail.log", false}, {"bink*", "BinkD.log", true}, {"*.log", "log", false},
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},     {"file.*", "FILE", true},
      {"\x80*", "\x80\xA0", true},    {"\x80*", "\xA0", false},       {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WildcardTest, ManyStarsStayFast) {
  // The name has no "b", so the match must fail at the very end. A matcher that backtracked
  // through every way of sharing 5000 letters among 200 stars would practically not finish.
  std::string name(5000, 'a');
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(WildcardMatch(pattern, name));
}

// Runs one search to its end and returns what it found, with "/" added to directories. A set is
// used because directory order is not defined. Any nonzero code ends the loop, so an error looks
// the same as no match here, and the test below checks the codes separately.
std::set<std::string> Search(const std::string& pattern, uint8_t mask) {
  std::set<std::string> names;
  FileSearch search;
  FoundFile found;
  for (int rc = FindFirst(pattern, mask, search, found); rc == 0; rc = FindNext(search, found))
    names.insert(found.name + (found.attributes & kAttrDirectory ? "/" : ""));
  return names;
}

TEST(FindTest, MatchesFilesAndDirectoriesByMask) {
  TempDir dir;
  WriteFile(dir.path() / "Files.Bbs", "x");
  WriteFile(dir.path() / "a.PKT", "12345");
  WriteFile(dir.path() / "notes", "");
  std::filesystem::create_directory(dir.path() / "Sub.Dir");
  // With a mask of 0 the directory is left out. The directory bit in the next search adds
  // directories to the files and does not replace them.
  EXPECT_EQ(Search(dir.str() + "*.*", 0), (std::set<std::string>{"Files.Bbs", "a.PKT", "notes"}));
  EXPECT_EQ(Search(dir.str() + "*.*", kAttrDirectory),
            (std::set<std::string>{"Files.Bbs", "a.PKT", "notes", "Sub.Dir/"}));
  EXPECT_EQ(Search(dir.str() + "FILES.BBS", 0), (std::set<std::string>{"Files.Bbs"}));
  EXPECT_EQ(Search(SlashPath(dir.str()) + "*.pkt", 0), (std::set<std::string>{"a.PKT"}));

  FileSearch search;
  FoundFile found;
  ASSERT_EQ(FindFirst(dir.str() + "a.pkt", 0, search, found), 0);
  EXPECT_EQ(found.size, 5);
  EXPECT_NE(found.time, 0u);
  // Running out of matches and having none at all give the same code. A missing directory is told
  // apart as path not found.
  EXPECT_EQ(FindNext(search, found), kDosNoMoreFiles);
  EXPECT_EQ(FindFirst(dir.str() + "*.zip", 0, search, found), kDosNoMoreFiles);
  EXPECT_EQ(FindFirst(dir.str() + "nowhere/*.*", 0, search, found), kDosPathNotFound);
}

TEST(ResolverTest, ExactNameFirstThenCaseFolded) {
  TempDir dir;
  WriteFile(dir.path() / "QORVA.Lst", "");
  // These two names differ in case alone, so asking for "Binkd.log" must prefer the exact name.
  // Taking the first folded match would make the answer depend on directory order.
  WriteFile(dir.path() / "binkd.LOG", "");
  WriteFile(dir.path() / "Binkd.log", "");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "QORVA.Lst"), dir.str() + "QORVA.Lst");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "qorva.lst"), dir.str() + "QORVA.Lst");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "Binkd.log"), dir.str() + "Binkd.log");
  // A name that is not there stays as written, so a create uses it.
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "QORVA.Dlc"), dir.str() + "QORVA.Dlc");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "none/x"), dir.str() + "none/x");
  // Only the last component is folded.
  std::filesystem::create_directory(dir.path() / "Sub");
  WriteFile(dir.path() / "Sub" / "T.TPL", "");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "sub/t.tpl"), dir.str() + "sub/t.tpl");
  EXPECT_EQ(ResolveCaseInsensitive(dir.str() + "Sub/t.tpl"), dir.str() + "Sub/T.TPL");
}

TEST(FileTimeTest, PackedTimesRoundTripInLocalTime) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 28;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 58;
  // A value of -1 makes mktime work out whether daylight saving applies, so the test does not
  // depend on the local zone.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  uint32_t packed = PackDosTime(t);
  // The high half holds the date: 2026 is stored as 46 years since 1980, and the zero-based month
  // 1 becomes 2. The low half holds the time with seconds halved, so 58 is stored as 29. Odd
  // seconds would not survive the round trip, which is why the test uses an even one.
  EXPECT_EQ(packed >> 16, ((2026u - 1980) << 9) | (2u << 5) | 28u);
  EXPECT_EQ(packed & 0xFFFF, (23u << 11) | (59u << 5) | 29u);
  EXPECT_EQ(UnpackDosTime(packed), t);
  EXPECT_EQ(PackDosTime(0), ((1u << 5) | 1u) << 16);  // before 1980: 1980-01-01

  TempDir dir;
  const std::string file = dir.str() + "f";
  WriteFile(file, "x");
  ASSERT_EQ(SetFileTime(file, packed), 0);
  uint32_t back = 0;
  ASSERT_EQ(GetFileTime(file, back), 0);
  EXPECT_EQ(back, packed);
  EXPECT_EQ(GetFileTime(dir.str() + "missing", back), kDosFileNotFound);
}

TEST(FileAttributesTest, ReadOnlyAndDirectory) {
  TempDir dir;
  const std::string file = dir.str() + "f";
  WriteFile(file, "x");
  uint8_t a = 0;
  // The hidden and archive bits are accepted without an error but do not come back when the
  // attributes are read.
  ASSERT_EQ(SetFileAttributes(file, kAttrReadOnly | kAttrHidden | kAttrArchive), 0);
  ASSERT_EQ(GetFileAttributes(file, a), 0);
  EXPECT_EQ(a, kAttrReadOnly);
  // Leaving out the read-only bit clears it again, so a call sets the whole state and does not add
  // to it.
  ASSERT_EQ(SetFileAttributes(file, kAttrArchive), 0);
  ASSERT_EQ(GetFileAttributes(file, a), 0);
  EXPECT_EQ(a, 0);
  ASSERT_EQ(GetFileAttributes(dir.str(), a), 0);
  EXPECT_EQ(a & kAttrDirectory, kAttrDirectory);
}

TEST(CopyFileTest, KeepsTheTimeAndRemovesTheSourceOnlyWhenComplete) {
  TempDir dir;
  const std::string source = dir.str() + "log";
  std::string content(20000, 'L');  // more than two blocks
  content += "end";
  WriteFile(source, content);
  // This packs 2020-06-15 10:30:00. A fixed time in the past shows up a copy that was merely
  // stamped with the current time.
  const uint32_t stamp = ((2020u - 1980) << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (30u << 5);
  ASSERT_EQ(SetFileTime(source, stamp), 0);

  ASSERT_EQ(CopyFile(source, dir.str() + "copy", false), 0);
  EXPECT_EQ(ReadFile(dir.str() + "copy"), content);
  uint32_t copied = 0;
  ASSERT_EQ(GetFileTime(dir.str() + "copy", copied), 0);
  EXPECT_EQ(copied, stamp);
  EXPECT_TRUE(FileExists(source));

  // An existing target is replaced whole.
  WriteFile(dir.str() + "moved", "old");
  ASSERT_EQ(CopyFile(source, dir.str() + "moved", true), 0);
  EXPECT_EQ(ReadFile(dir.str() + "moved"), content);
  EXPECT_FALSE(FileExists(source));

  // A failed copy keeps the source and leaves no partial target.
  WriteFile(source, content);
  EXPECT_NE(CopyFile(source, dir.str() + "no/such/dir", true), 0);
  EXPECT_TRUE(FileExists(source));
  EXPECT_EQ(CopyFile(dir.str() + "missing", dir.str() + "x", true), kDosFileNotFound);
  // Moving a file onto itself keeps it.
  EXPECT_EQ(CopyFile(source, dir.str() + "./log", true), 0);
  // The "./" makes the two paths differ as text although they name one file. Opening the target
  // for writing or deleting the source afterwards would lose the content.
  EXPECT_EQ(ReadFile(source), content);
  EXPECT_FALSE(FileExists(dir.str() + "x"));
}

TEST(FileStatusTest, StatusFollowsLinksAndNoticesChanges) {
  TempDir dir;
  const std::string path = dir.str() + "files.bbs", link = dir.str() + "link";
  WriteFile(path, "abc");
  std::filesystem::create_symlink(path, link);
  FileStatus before, viaLink, dirStatus;
  ASSERT_EQ(GetFileStatus(path, before), 0);
  ASSERT_EQ(GetFileStatus(link, viaLink), 0);
  EXPECT_TRUE(before.regular);
  EXPECT_EQ(before.size, 3);
  // SameFile compares identity, while Unchanged also notices new content. Both hold through the
  // link because the status is that of its target.
  EXPECT_TRUE(viaLink.SameFile(before));
  EXPECT_TRUE(viaLink.Unchanged(before));
  ASSERT_EQ(GetFileStatus(dir.str(), dirStatus), 0);
  EXPECT_TRUE(dirStatus.directory);
  EXPECT_FALSE(dirStatus.SameFile(before));

  // The size grows from 3 to 4, so the change can be seen even if both writes get the same time
  // stamp.
  WriteFile(path, "abcd");
  FileStatus after;
  ASSERT_EQ(GetFileStatus(path, after), 0);
  EXPECT_TRUE(after.SameFile(before));
  EXPECT_FALSE(after.Unchanged(before));
  EXPECT_EQ(GetFileStatus(dir.str() + "missing", after), kDosFileNotFound);
  // Here a regular file stands where a directory is needed, which counts as a bad path and not as
  // a missing file.
  EXPECT_EQ(GetFileStatus(path + "/below", after), kDosPathNotFound);
}

TEST(FileStatusTest, RegularFileSizeRefusesAllButRegularFiles) {
  TempDir dir;
  WriteFile(dir.str() + "binkd.log", "12345");
  ASSERT_EQ(::symlink((dir.str() + "binkd.log").c_str(), (dir.str() + "link.log").c_str()), 0);
  // Nobody writes to this fifo, so a plain blocking open for reading would hang. The size query
  // has to return an error instead.
  ASSERT_EQ(::mkfifo((dir.str() + "fifo.log").c_str(), 0644), 0);
  // The empty name leaves just the directory path, so that row asks for the size of a directory.
  struct Case {
    std::string name;
    int error;
    int64_t size;
  } cases[] = {
      {"binkd.log", 0, 5},
      {"link.log", 0, 5},  // a log may be a link
      {"", DosErrorFromErrno(EISDIR), -1},
      {"fifo.log", DosErrorFromErrno(ENODEV), -1},
      {"missing.log", kDosFileNotFound, -1},
  };
  for (const Case& c : cases) {
    // Starting at 99 proves that a failing call sets the size to -1 itself.
    int64_t size = 99;
    EXPECT_EQ(RegularFileSize(dir.str() + c.name, size), c.error) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(FileNamesTest, RemoveRenameAndLinkReportWhatStopsThem) {
  TempDir dir;
  const std::string a = dir.str() + "a", b = dir.str() + "b", c = dir.str() + "c";
  WriteFile(a, "A");
  WriteFile(b, "B");
  // Linking refuses a name that is taken and leaves its content alone, whereas the rename further
  // down replaces it.
  EXPECT_EQ(LinkFile(a, b), kDosFileExists);
  EXPECT_EQ(ReadFile(b), "B");
  EXPECT_EQ(LinkFile(a, c), 0);
  EXPECT_EQ(ReadFile(c), "A");

  EXPECT_EQ(RenameFile(a, b), 0);  // replaces
  EXPECT_EQ(ReadFile(b), "A");
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(RenameFile(a, b), kDosFileNotFound);

  // A link is removed itself, never its target.
  const std::string link = dir.str() + "link";
  ASSERT_EQ(::symlink(b.c_str(), link.c_str()), 0);
  EXPECT_EQ(RemoveFile(link), 0);
  EXPECT_EQ(ReadFile(b), "A");
  EXPECT_EQ(RemoveFile(link), kDosFileNotFound);
  EXPECT_EQ(RemoveFile(b), 0);
  EXPECT_FALSE(FileExists(b));
}

TEST(DosErrorTest, ErrnoMapping) {
  // EACCES, EPERM and EROFS share code 5. An errno without a DOS counterpart comes back as 100
  // plus its value, so EIO, which is 5 on Linux, gives 105 and cannot be mistaken for access
  // denied.
  struct Case {
    int err;
    int dos;
  } cases[] = {{0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},          {EACCES, 5},
               {EPERM, 5},  {EROFS, 5},  {ENOSPC, 101}, {EISDIR, 100 + EISDIR}, {EIO, 100 + EIO}};
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST(PathTest, SplitAndExpand) {
  // Both kinds of slash end the directory part, which keeps its separator, so the three parts
  // joined give the path back. The extension starts at the last dot of the name: "x.tar.gz" gives
  // "x.tar" and ".gz", while the dot in "/a.b/c" belongs to the directory.
  struct Split {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } splits[] = {
      {"/var/log/binkd.log", "/var/log/", "binkd", ".log"},
      {"binkd", "", "binkd", ""},
      {"logs\\T-MAIL.LOG", "logs\\", "T-MAIL", ".LOG"},
      {"/a.b/c", "/a.b/", "c", ""},
      {"/dir/", "/dir/", "", ""},
      {"x.tar.gz", "", "x.tar", ".gz"},
      {"", "", "", ""},
  };
  for (const auto& s : splits) {
    PathParts p = SplitPath(s.path);
    EXPECT_EQ(p.directory, s.directory) << s.path;
    EXPECT_EQ(p.name, s.name) << s.path;
    EXPECT_EQ(p.extension, s.extension) << s.path;
  }

  std::string cwd = std::filesystem::current_path().string();
  // The root directory already ends in a slash, and a second one would spoil the expected path.
  if (cwd != "/") cwd += "/";
  // A trailing slash is kept, ".." cannot climb above the root, and an empty path stays empty
  // instead of becoming the current directory.
  struct Expand {
    std::string path;
    std::string full;
  } expands[] = {
      {"/var/log/../log/./binkd.log", "/var/log/binkd.log"},
      {"logs\\binkd.log", cwd + "logs/binkd.log"},
      {"/out/", "/out/"},
      {"/..", "/"},
      {"", ""},
  };
  for (const auto& e : expands) EXPECT_EQ(ExpandPath(e.path), e.full) << e.path;
  EXPECT_EQ(WithTrailingSlash("dir"), "dir/");
  EXPECT_EQ(WithTrailingSlash("dir/"), "dir/");
  // Adding a slash to an empty path would turn it into the root directory.
  EXPECT_EQ(WithTrailingSlash(""), "");
}

}  // namespace
}  // namespace qorva
