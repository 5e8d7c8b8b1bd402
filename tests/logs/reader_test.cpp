// Cutting a log into lines: line ends, block boundaries, long lines, the
// unterminated last line, push-back and a log that grows while it is read.
#include <gtest/gtest.h>

#include <fstream>

#include "logs/log_reader.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

std::vector<std::string> ReadAll(LogsFixture& fx, const std::string& bytes) {
  fx.WriteLog(bytes);
  ResetLogReader(fx.ctx(), fx.ctx().run.logPath);
  std::vector<std::string> lines;
  std::string line;
  while (NextLine(fx.ctx(), line)) lines.push_back(line);
  return lines;
}

TEST(LogReader, CutsLinesAtEveryKindOfLineEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"a\n\rb\r\n", {"a", "", "b"}},       // LF then CR: two line ends
      {"a\r\nlast without end", {"a"}},    // the unterminated last line is not given
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    LogsFixture fx;
    EXPECT_EQ(ReadAll(fx, c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(LogReader, LinesSpanBlocksAndCrLfSplitByABlockBoundary) {
  LogsFixture fx;
  // The CR is the block's last byte, its LF the next block's first.
  std::string first(kLogBlockSize - 1, 'x');
  std::string bytes = first + "\r\nnext\r\n";
  // A line that starts in one block and ends in the next.
  std::string spanning = std::string(kLogBlockSize - 3, 'y') + "\r\n" + "abcdef\r\n";
  auto lines = ReadAll(fx, bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first.substr(0, kMaxLogLine));
  EXPECT_EQ(lines[1], "next");
  lines = ReadAll(fx, std::string(10, 'z') + "\r\n" + spanning);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "abcdef");
}

TEST(LogReader, LongLinesAreCutAt255Bytes) {
  LogsFixture fx;
  auto lines = ReadAll(fx, std::string(300, 'q') + "\r\nshort\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'q'));
  EXPECT_EQ(lines[1], "short");
}

TEST(LogReader, PushedBackLineComesFirst) {
  LogsFixture fx;
  fx.WriteLog("one\r\ntwo\r\n");
  ResetLogReader(fx.ctx(), fx.ctx().run.logPath);
  std::string line;
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  PushBackLine(fx.ctx(), line);
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(NextLine(fx.ctx(), line));
}

TEST(LogReader, ReadsLinesAppendedDuringTheScan) {
  LogsFixture fx;
  std::string first(kLogBlockSize, 'a');
  first[100] = '\n';
  fx.WriteLog(first);
  ResetLogReader(fx.ctx(), fx.ctx().run.logPath);
  std::string line;
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  {
    std::ofstream out(fx.ctx().run.logPath, std::ios::app | std::ios::binary);
    out << "\r\nappended\r\n";
  }
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  EXPECT_EQ(line.size(), kMaxLogLine);
  ASSERT_TRUE(NextLine(fx.ctx(), line));
  EXPECT_EQ(line, "appended");
  EXPECT_FALSE(NextLine(fx.ctx(), line));
}

TEST(LogReader, ALogThatCannotBeOpenedEndsTheScanWithAWarning) {
  LogsFixture fx;
  fx.ctx().run.logPath += ".missing";
  ScanLog(fx.ctx());
  EXPECT_EQ(fx.ctx().logs.reader.position, -1);
  std::string out = fx.tc.Output();
  EXPECT_NE(out.find("\r[-\n[?] "), std::string::npos) << out;
  // About ten seconds of retries, one a second.
  EXPECT_GE(fx.tc.platform.now.second, 9);
}

}  // namespace
}  // namespace qorva::test
