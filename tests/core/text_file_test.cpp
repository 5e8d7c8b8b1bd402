#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/text_file.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::TempDir;
using test::WriteFile;

std::vector<std::string> Lines(const std::string& bytes) {
  TempDir dir;
  WriteFile(dir.path() / "t", bytes);
  TextFileReader reader;
  EXPECT_TRUE(reader.Open(dir.str() + "t"));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_FALSE(reader.Failed());
  return lines;
}

TEST(TextFileReaderTest, EveryLineEndReadsTheSame) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"", V{}},
      {"a", V{"a"}},
      {"a\n", V{"a"}},
      {"a\r\nb\r\n", V{"a", "b"}},
      {"a\rb\rc", V{"a", "b", "c"}},
      {"a\n\nb\r\r\nc", V{"a", "", "b", "", "c"}},
      {"\x80\xFB\t\n", V{"\x80\xFB\t"}},
      {std::string("a\0b\n", 4), V{std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines);
}

TEST(TextFileReaderTest, LineEndsAcrossBlockBordersAndLongLines) {
  // A CR LF split by the 8192-byte block border is one line end.
  std::string bytes(8191, 'x');
  bytes += "\r\nnext\n";
  bytes += std::string(20000, 'y');
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 8191u);
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2].size(), 20000u);
}

// Inputs are read 255 bytes of a line at a time: the rest of a longer line
// is skipped, however long it is.
TEST(TextFileReaderTest, ALineLimitCutsLongLinesAndSkipsTheirRest) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "f", std::string(20000, 'y') + "\r\nshort\n" + std::string(300, 'z'));
  TextFileReader reader;
  ASSERT_TRUE(reader.Open(dir.str() + "f", 255));
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, std::string(255, 'y'));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, std::string(255, 'z'));
  EXPECT_FALSE(reader.ReadLine(line));
}

// A named pipe, a device or a directory is no text file: refused at once.
TEST(TextFileReaderTest, OnlyRegularFilesAreOpened) {
  test::TempDir dir;
  const std::string fifo = dir.str() + "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TextFileReader reader;
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.str()}) EXPECT_FALSE(reader.Open(path)) << path;
}

TEST(TextFileReaderTest, MissingFile) {
  TextFileReader reader;
  EXPECT_FALSE(reader.Open("/nonexistent/file"));
  std::string line = "old";
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace qorva
