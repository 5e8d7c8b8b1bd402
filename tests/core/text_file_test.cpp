#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/line_splitter.h"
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
// The splitter gives the same lines and line ends wherever the stream is
// cut into two blocks, and a stop at a line end says how far it read.
TEST(LineSplitterTest, EveryBlockBorderGivesTheSameLines) {
  const std::string bytes = "a\r\nb\n\rc\r\r\nd";
  const std::vector<std::string> expected = {"a|\r\n", "b|\n", "|\r", "c|\r", "|\r\n", "d|"};
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    LineSplitter lines;
    std::vector<std::string> got;
    std::string line;
    const auto text = [&line](std::string_view t) { line += t; };
    const auto end = [&](std::string_view ending) {
      got.push_back(line + "|" + std::string(ending));
      line.clear();
      return true;
    };
    const std::string_view all(bytes);
    EXPECT_EQ(lines.Feed(all.substr(0, cut), text, end), cut);
    EXPECT_EQ(lines.Feed(all.substr(cut), text, end), bytes.size() - cut);
    lines.Finish(end);
    got.push_back(line + "|");
    EXPECT_EQ(got, expected);
  }
  LineSplitter lines;
  const auto stop = [](std::string_view) { return false; };
  EXPECT_EQ(lines.Feed("ab\r\ncd\n", [](std::string_view) {}, stop), 4u);
}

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
