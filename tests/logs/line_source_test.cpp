// Cutting a log into lines: line ends, block boundaries, long lines, the
// unterminated last line, and a log that grows, shrinks or is replaced while
// it is read; the line pushed back to the mailer stages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/fatal.h"
#include "logs/line_source.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

// The next line of the fixture's log, copied.
bool NextLine(LogsFixture& fx, std::string& line) {
  std::string_view view;
  if (!NextLineView(fx.ctx().logs.source, fx.diagnostics, view)) return false;
  line.assign(view);
  return true;
}

std::vector<std::string> ReadAll(LogsFixture& fx, const std::string& bytes) {
  fx.WriteLog(bytes);
  ResetLineSource(fx.ctx().logs.source, fx.ctx().run.logPath);
  std::vector<std::string> lines;
  std::string line;
  while (NextLine(fx, line)) lines.push_back(line);
  return lines;
}

TEST(LineSource, CutsLinesAtEveryKindOfLineEnd) {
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

TEST(LineSource, LinesSpanBlocksAndCrLfSplitByABlockBoundary) {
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

TEST(LineSource, LongLinesAreCutAt255Bytes) {
  LogsFixture fx;
  auto lines = ReadAll(fx, std::string(300, 'q') + "\r\nshort\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'q'));
  EXPECT_EQ(lines[1], "short");
}

TEST(LineSource, LinesAppendedDuringTheScanAreLeftForTheNextRun) {
  LogsFixture fx;
  // The last line spans the first block's end, so the scan reads twice.
  std::string bytes = "one\r\n" + std::string(kLogBlockSize, 'b') + "\r\nlast\r\n";
  fx.WriteLog(bytes);
  ResetLineSource(fx.ctx().logs.source, fx.ctx().run.logPath);
  std::vector<std::string> lines;
  std::string line;
  // A mailer writing faster than the scan reads: a line after every line.
  for (int guard = 0; guard < 100 && NextLine(fx, line); ++guard) {
    lines.push_back(line);
    std::ofstream out(fx.ctx().run.logPath, std::ios::app | std::ios::binary);
    out << "appended\r\n";
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], std::string(kMaxLogLine, 'b'));
  EXPECT_EQ(lines[2], "last");
  EXPECT_EQ(fx.ctx().logs.source.change, LogChange::kNone);
  EXPECT_EQ(fx.ctx().logs.source.position, -1);
}

// A console that keeps what is written and, at the first progress figure
// of the scan (the log is open and its first block read by then), changes
// the log as another program would.
struct ChangingConsole {
  std::string written;
  std::function<void()> change;
  bool changed = false;
};

ssize_t ChangingWrite(void* cookie, const char* bytes, size_t size) {
  auto* console = static_cast<ChangingConsole*>(cookie);
  const bool progressShown = console->written.find("%\b\b\b\b") != std::string::npos;
  console->written.append(bytes, size);
  if (progressShown && !console->changed) {
    console->changed = true;
    console->change();
  }
  return static_cast<ssize_t>(size);
}

TEST(ScanLog, ALogThatChangesDuringTheScanIsReportedAndNothingFalseIsKept) {
  const std::string sessions = ReadFile(std::string(QORVA_SOURCE_DIR) + "/tests/fixtures/logs/tmail/sessions.log");
  std::string large;  // more than one block: the change is met by a later read
  while (large.size() <= kLogBlockSize) large += sessions;
  LogsFixture unchanged;
  unchanged.WriteLog(large);
  ScanLog(unchanged.ctx());
  const int32_t largeCount = unchanged.ctx().logs.store.sessionCount;
  const std::string other = "01/01 10:00:00 Starting after normal shutdown\r\n" + sessions;
  enum How { kReplace, kRewrite, kShrink };
  struct Case {
    std::string log;
    How how;
    int32_t stored;
    std::string warning;
    const char* what;
  } cases[] = {
      {sessions, kReplace, 10, "was replaced during its scan", "replaced: the opened file is read whole"},
      {large, kReplace, largeCount, "was replaced during its scan", "replaced, several blocks"},
      {sessions, kRewrite, 0, "shrank or was rewritten during its scan", "truncated and written anew"},
      {sessions, kShrink, 0, "shrank or was rewritten during its scan", "cut short after the first block"},
      {large, kShrink, 0, "shrank or was rewritten during its scan", "cut short before a later block"},
  };
  for (const Case& c : cases) {
    LogsFixture fx;
    fx.WriteLog(c.log);
    const std::string path = fx.ctx().run.logPath;
    ChangingConsole console;
    console.change = [&] {
      if (c.how == kReplace) {
        WriteFile(path + ".new", other);
        std::filesystem::rename(path + ".new", path);
      } else if (c.how == kRewrite) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << other;
      } else {
        std::filesystem::resize_file(path, c.log.size() / 2);
      }
    };
    cookie_io_functions_t functions{};
    functions.write = ChangingWrite;
    std::FILE* stream = fopencookie(&console, "w", functions);
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    fx.ctx().console.SetStream(stream);
    ScanLog(fx.ctx());
    fx.ctx().console.SetStream(stdout);
    std::fclose(stream);
    EXPECT_TRUE(console.changed) << c.what;
    EXPECT_EQ(fx.ctx().logs.store.sessionCount, c.stored) << c.what;
    EXPECT_NE(console.written.find("[?] The log " + c.warning), std::string::npos) << c.what;
    const bool trusted = c.how == kReplace;
    EXPECT_NE(console.written.find(std::string("\r[") + (trusted ? kCheckMark : '-')), std::string::npos)
        << c.what;
    EXPECT_FALSE(fx.ctx().logs.source.file.IsOpen()) << c.what;
  }
}

// A log gone between the driver's look and the scan: the run ends at once,
// naming the file and the system's reason, without waiting for it.
TEST(LineSource, ALogThatCannotBeOpenedEndsTheRunNamingItsReason) {
  LogsFixture fx;
  fx.ctx().run.logPath += ".missing";
  const int second = fx.tc.platform.now.second;
  EXPECT_THROW(ScanLog(fx.ctx()), FatalExit);
  EXPECT_NE(fx.tc.Output().find("Can't read log " + fx.ctx().run.logPath +
                                ": No such file or directory\n"),
            std::string::npos)
      << fx.tc.Output();
  EXPECT_EQ(fx.tc.platform.now.second, second);
}

}  // namespace
}  // namespace qorva::test
