#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/self_log.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestContext;

class SelfLogTest : public ::testing::Test {
 protected:
  SelfLogTest() {
    tc.ctx.catalogue.entries[152] = "Can't open self-log";
    tc.ctx.catalogue.entries[153] = "Can't write to self-log";
    tc.platform.now = LocalDateTime{2026, 3, 5, 4, 7, 8, 9, 0};
  }
  TestContext tc;
  TempDir dir;
};

TEST_F(SelfLogTest, LinesCarryTheTimeStampAndFollowTheLevel) {
  const std::string path = dir.str() + "self.log";
  tc.ctx.selfLog.level = 2;
  SelfLogOpen(tc.ctx, path);
  SelfLogWrite(tc.ctx, 1, "start");
  SelfLogWrite(tc.ctx, 2, "step -");
  SelfLogWrite(tc.ctx, 3, "detail");  // above the level: left out
  SelfLogWrite(tc.ctx, 4, "debug");
  SelfLogOpen(tc.ctx, "");           // a section naming no file keeps the file
  SelfLogWrite(tc.ctx, 2, "kept");
  EXPECT_EQ(ReadFile(path),
            "\n05/03 07:08:09 start\n05/03 07:08:09 step -\n05/03 07:08:09 kept\n");
  EXPECT_EQ(tc.Output(), "");
}

TEST_F(SelfLogTest, AHeldSelfLogIsWrittenThroughAndClosedWhenTheHoldEnds) {
  const std::string path = dir.str() + "self.log";
  tc.ctx.selfLog.level = 3;
  SelfLogOpen(tc.ctx, path);
  {
    SelfLogHold hold(tc.ctx);
    ASSERT_NE(tc.ctx.selfLog.held, nullptr);
    SelfLogWrite(tc.ctx, 3, "one");
    EXPECT_EQ(ReadFile(path), "\n05/03 07:08:09 one\n");  // nothing waits in memory
    SelfLogHold inner(tc.ctx);                              // a hold inside a hold changes nothing
    SelfLogWrite(tc.ctx, 3, "two");
  }
  EXPECT_EQ(tc.ctx.selfLog.held, nullptr);
  SelfLogWrite(tc.ctx, 3, "three");
  EXPECT_EQ(ReadFile(path), "\n05/03 07:08:09 one\n05/03 07:08:09 two\n05/03 07:08:09 three\n");
}

TEST_F(SelfLogTest, LevelZeroWritesNothingButTheSectionsEmptyLine) {
  const std::string path = dir.str() + "self.log";
  SelfLogOpen(tc.ctx, path);
  SelfLogWrite(tc.ctx, 1, "start");
  SelfLogOpen(tc.ctx, path);
  EXPECT_EQ(ReadFile(path), "\n\n");
}

TEST_F(SelfLogTest, UnopenableFileWarnsOnceAndDropsLines) {
  tc.ctx.selfLog.level = 4;
  const std::string path = dir.str() + "missing/self.log";
  SelfLogOpen(tc.ctx, path);
  SelfLogWrite(tc.ctx, 1, "lost");
  SelfLogWrite(tc.ctx, 2, "lost too");
  EXPECT_EQ(tc.Output(), "[?] Can't open self-log: " + path + ": No such file or directory\n");
}

TEST_F(SelfLogTest, NamedPipeWithoutReaderIsRefusedAtOnce) {
  // Opening a pipe nobody reads would wait for ever; it is refused instead.
  const std::string path = dir.str() + "pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  SelfLogOpen(tc.ctx, path);
  EXPECT_TRUE(tc.ctx.selfLog.openFailed);
  EXPECT_EQ(tc.Output(), "[?] Can't open self-log: " + path + ": not a plain file\n");
}

// Warnings said before the configuration names the file (the command
// line's, the configuration's) are written once it does; debug lines are
// not kept for it, and a fatal error opens the file the settings name.
TEST_F(SelfLogTest, LinesBeforeTheFileIsNamedAreHeldUntilItIs) {
  SelfLogWrite(tc.ctx, 2, "early warning");
  SelfLogWrite(tc.ctx, 4, "trace");
  SelfLogWrite(tc.ctx, 3, "detail");
  tc.ctx.selfLog.level = 2;
  const std::string path = dir.str() + "self.log";
  SelfLogFatal(tc.ctx, path, "Fatal error: the reason");
  EXPECT_EQ(ReadFile(path), "\n05/03 07:08:09 early warning\n05/03 07:08:09 Fatal error: the reason\n");
  EXPECT_EQ(tc.Output(), "");
}

// UTF-8 by default, as the console converts code page 866; the setting
// keeps the bytes as they are.
TEST_F(SelfLogTest, WrittenInUtf8UnlessCodePage866IsKept) {
  const std::string path = dir.str() + "self.log";
  tc.ctx.selfLog.level = 2;
  SelfLogOpen(tc.ctx, path);
  const std::string text = "\xFE \x8F\xE0\xA8\xA2\xA5\xE2 \xFB";  // "■ Привет √"
  SelfLogWrite(tc.ctx, 2, text);
  tc.ctx.selfLog.keepCp866 = true;
  SelfLogWrite(tc.ctx, 2, text);
  EXPECT_EQ(ReadFile(path), "\n05/03 07:08:09 \u25A0 \u041F\u0440\u0438\u0432\u0435\u0442 \u221A\n05/03 07:08:09 " + text + "\n");
}

}  // namespace
}  // namespace qorva
