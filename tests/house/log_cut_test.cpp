#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/calendar.h"
#include "house/house_fixture.h"
#include "house/log_cut.h"
#include "platform/files.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::DirectoryNames;
using test::HouseFixture;
using test::NumberedLines;
using test::ReadFile;
using test::WriteFile;

struct SizeCase {
  const char* what;
  std::string log;
  int32_t threshold;
  int32_t keep;
  bool cut;
  std::string after;
};

TEST(CutLog, BySizeKeepsTheNewestLinesFromALineStart) {
  const std::string fourK = NumberedLines(0, 64);  // 64 lines of 64 bytes
  const std::string hundreds = NumberedLines(0, 41, 100);  // 4100 bytes
  const std::string crlf = NumberedLines(0, 64, 64, "\r\n");
  // The start position falls on the LF of a CR LF pair.
  const std::string crlfTail = crlf + std::string(63, 't');
  const SizeCase cases[] = {
      // The last 1 KB starts with line 48; the cut goes on to the next line end.
      {"a file of exactly the threshold is cut after a line end", fourK, 4, 1, true,
       NumberedLines(49, 15)},
      {"one byte below the threshold is too short", fourK.substr(1), 4, 1, false, fourK.substr(1)},
      {"a keep value inside a line keeps from the next line on", hundreds, 4, 1, true,
       NumberedLines(31, 10, 100)},
      {"a start between CR and LF keeps from the next line on", crlfTail, 4, 1, true,
       crlfTail.substr(49 * 64)},
      {"a keep value beyond the size keeps the whole file", fourK, 2, 100, true, fourK},
      {"a threshold of 1 does nothing", fourK, 1, 1, false, fourK},
      {"a keep of 0 does nothing", fourK, 4, 0, false, fourK},
  };
  for (const SizeCase& c : cases) {
    HouseFixture fx;
    WriteFile(fx.Path("t-mail.log"), c.log);
    EXPECT_EQ(CutLog(fx.ctx(), fx.Path("t-mail.log"), c.threshold, c.keep, ""), c.cut) << c.what;
    EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), c.after) << c.what;
    EXPECT_EQ(DirectoryNames(fx.dir.path()), (std::set<std::string>{"self.log", "t-mail.log"})) << c.what;
  }
  HouseFixture fx;
  WriteFile(fx.Path("t-mail.log"), fourK.substr(1));
  CutLog(fx.ctx(), fx.Path("t-mail.log"), 4, 1, "");
  CutLog(fx.ctx(), fx.Path("missing.log"), 4, 1, "");
  WriteFile(fx.Path("t-mail.log"), fourK);
  CutLog(fx.ctx(), fx.Path("t-mail.log"), 4, 1, "");
  const std::string self = fx.SelfLogText();
  EXPECT_NE(self.find(" Too short to cut\n"), std::string::npos) << self;
  EXPECT_NE(self.find(" Not found\n"), std::string::npos) << self;
  EXPECT_NE(self.find(" Ok: 4K -> 0K\n"), std::string::npos) << self;
}

TEST(CutLog, ByDateCutsInFrontOfTheFirstLineOfTheDay) {
  HouseFixture fx;  // today is 16 December
  const std::string older = "08/12 23:00:00 old\r\n", kept = "09/12 00:00:05 kept\r\n10/12 10:00:00 b\r\n";
  WriteFile(fx.Path("t-mail.log"), "start\r\n" + older + kept);
  EXPECT_TRUE(CutLog(fx.ctx(), fx.Path("t-mail.log"), -7, 99, ""));
  EXPECT_EQ(ReadFile(fx.Path("t-mail.log")), kept);
  // No line of the day or later: the log stays.
  WriteFile(fx.Path("old.log"), "start\r\n" + older);
  EXPECT_FALSE(CutLog(fx.ctx(), fx.Path("old.log"), -7, 99, ""));
  EXPECT_EQ(ReadFile(fx.Path("old.log")), "start\r\n" + older);
}

// A link at the log's name is followed only when the sysop listed it in
// QORVA_FOLLOW_LINKS; the link stays and the real file is cut.
TEST(CutLog, ALinkToTheLogStaysAndTheRealFileIsCut) {
  HouseFixture fx;
  fs::create_directory(fx.Path("real"));
  WriteFile(fx.Path("real/t-mail.log"), NumberedLines(0, 64));
  fs::create_symlink(fx.Path("real/t-mail.log"), fx.Path("t-mail.log"));
  fx.ctx().run.followLinks = fx.Path("other.log") + ":" + fx.Path("t-mail.log");
  EXPECT_TRUE(CutLog(fx.ctx(), fx.Path("t-mail.log"), 4, 1, ""));
  EXPECT_TRUE(fs::is_symlink(fx.Path("t-mail.log")));
  EXPECT_EQ(ReadFile(fx.Path("real/t-mail.log")), NumberedLines(49, 15));
}

// ---- T-Mail's history file ----------------------------------------------

void PutLe32(std::string& bytes, std::size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

int32_t GetLe32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// A history of one record per (time, first offset, second offset).
std::string History(const std::vector<std::array<int32_t, 3>>& records) {
  std::string bytes(2, '\x01');
  for (const auto& r : records) {
    std::string record(100, 'r');
    PutLe32(record, 8, r[0]);
    PutLe32(record, 28, r[1]);
    PutLe32(record, 32, r[2]);
    bytes += record;
  }
  return bytes;
}

TEST(CutLog, CorrectsTheHistoryOfItsOwnLogOnly) {
  // 64 lines of 64 bytes; the cut keeps the last 15 (from byte 3136).
  const std::string log = NumberedLines(0, 64);
  const LocalDateTime today{2026, 12, 16, 3, 12, 0, 0, 0};
  const int32_t lineTime = DateTimeToSeconds("16/12 10:00:00", today) + 2;
  const std::string own = History({{lineTime - 100, 64, 128}, {lineTime, 3200, 4000}});
  struct Case {
    const char* what;
    std::string history;
    bool thirdMailer;
    bool corrected;
  } cases[] = {
      {"the last record points at a line of its time", own, false, true},
      {"another log's history: the time differs", History({{lineTime + 60, 3200, 4000}}), false, false},
      {"a history shorter than one record", own.substr(0, 60), false, false},
      {"a history whose offset points past the log", History({{lineTime, 99999, 0}}), false, false},
      {"the third mailer's log", own, true, false},
  };
  for (const Case& c : cases) {
    HouseFixture fx;
    fx.ctx().scan.thirdMailer = c.thirdMailer;
    WriteFile(fx.Path("t-mail.log"), log);
    WriteFile(fx.Path("t-mail.his"), c.history);
    ASSERT_TRUE(CutLog(fx.ctx(), fx.Path("t-mail.log"), 4, 1, fx.Path("t-mail.his"))) << c.what;
    const std::string after = ReadFile(fx.Path("t-mail.his"));
    if (!c.corrected) {
      EXPECT_EQ(after, c.history) << c.what;
      continue;
    }
    ASSERT_EQ(after.size(), c.history.size());
    // Offsets before the cut point become 0; the rest of a record stays.
    EXPECT_EQ(GetLe32(after, 2 + 28), 0);
    EXPECT_EQ(GetLe32(after, 2 + 32), 0);
    EXPECT_EQ(GetLe32(after, 102 + 28), 3200 - 3136);
    EXPECT_EQ(GetLe32(after, 102 + 32), 4000 - 3136);
    std::string unchanged = after, expected = c.history;
    for (std::size_t at : {2 + 28, 102 + 28})
      for (std::size_t i = 0; i < 8; ++i) unchanged[at + i] = expected[at + i] = 0;
    EXPECT_EQ(unchanged, expected);
  }
}

// ---- Lines appended while the cut runs ----------------------------------

// A second process appends numbered lines the way a mailer does (open,
// write one line, close) all through several cuts; afterwards the log
// holds every line from the first one kept to the last one written.
TEST(CutLog, LinesAppendedDuringTheCutAreKept) {
  HouseFixture fx;
  const std::string log = fx.Path("binkd.log");
  const std::string stop = fx.Path("stop");
  WriteFile(log, NumberedLines(0, 1));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int i = 1;
    for (; i < 2000000 && ::access(stop.c_str(), F_OK) != 0; ++i) {
      std::string line = NumberedLines(i, 1);
      int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(2);
      ::close(fd);
    }
    WriteFile(fx.Path("count"), std::to_string(i));
    ::_exit(0);
  }
  // The real clock: the cut's pause after the rename must really wait.
  std::unique_ptr<Platform> platform = MakePosixPlatform();
  RunContext ctx(*platform);
  ctx.console.SetStream(nullptr);
  int cuts = 0;
  for (int round = 0; round < 400 && cuts < 3; ++round) {
    if (FileSize(log) >= 64 * 1024 && CutLog(ctx, log, 64, 16, "")) ++cuts;
    ::usleep(10000);
  }
  WriteFile(stop, "");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(cuts, 3);

  const int written = std::stoi(ReadFile(fx.Path("count")));
  std::istringstream in(ReadFile(log));
  std::set<int> numbers;
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.size(), 63u) << "a torn line: " << line;
    numbers.insert(std::stoi(line.substr(20, 6)));
    ++lines;
  }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(lines, static_cast<int>(numbers.size())) << "a line copied twice";
  EXPECT_EQ(*numbers.rbegin(), written - 1);
  EXPECT_EQ(static_cast<int>(numbers.size()), *numbers.rbegin() - *numbers.begin() + 1) << "a line lost";
  EXPECT_LT(FileSize(log), int64_t{written} * 64);
}

}  // namespace
}  // namespace qorva
