/*
 * Runs the built language compiler as a separate process and judges it by its exit code and the
 * file it leaves. A compiled catalogue is loaded back through LoadCatalogue, text mode output is
 * compared byte for byte, and a refused source must leave the earlier output as it was.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "core/catalogue.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the build's language compiler; the exit code.
int Compile(const std::string& args) {
  // The arguments reach the shell unquoted, so a path with a blank in it would split in two.
  std::string command = std::string(QORVA_BINARY_DIR) + "/tools/qorva_lngc " + args + " 2>/dev/null";
  int status = std::system(command.c_str());
  // A process ended by a signal gives -1, which no test takes for an expected exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LanguageCompilerTest, CompiledFileLoadsWithGapsAndCodePage866) {
  TempDir dir;
  // Numbers 2 and 4 are left out and 5 has no text; 64 characters is the longest text taken, as 65
  // are refused below.
  WriteFile(dir.path() / "src.txt", "# comment\r\n\r\n1 First\r\n3 Третий √\n5\n6 " + std::string(64, 'x') + "\n");
  ASSERT_EQ(Compile(dir.str() + "src.txt " + dir.str() + "out.lng"), 0);
  MessageCatalogue c;
  ASSERT_TRUE(LoadCatalogue(c, dir.str() + "out.lng", 1 << 20));
  EXPECT_EQ(c.Text(1), "First");
  EXPECT_EQ(c.Text(2), "");
  EXPECT_EQ(c.Text(3), "\x92\xE0\xA5\xE2\xA8\xA9 \xFB");
  EXPECT_EQ(c.Text(5), "");
  EXPECT_EQ(c.Text(6), std::string(64, 'x'));
}

TEST(LanguageCompilerTest, RefusesBadSourcesAndKeepsTheOldOutput) {
  struct Case {
    const char* what;
    std::string source;
  } cases[] = {
      {"text of 65 characters", "1 " + std::string(65, 'x') + "\n"},
      {"no number", "text\n"},
      {"number 0", "0 zero\n"},
      {"number 256", "256 big\n"},
      {"numbers falling", "5 five\n4 four\n"},
      {"number repeated", "5 five\n5 again\n"},
      {"no blank after the number", "5five\n"},
      {"character outside code page 866", "1 caf\xC3\xA9\n"},
      {"broken UTF-8", "1 \xD0\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.path() / "src.txt", c.source);
    WriteFile(dir.path() / "out.lng", "previous");
    // Exactly 1 is asked for, so a crash or a compiler that can't be started doesn't pass as a
    // refusal.
    EXPECT_EQ(Compile(dir.str() + "src.txt " + dir.str() + "out.lng"), 1) << c.what;
    EXPECT_EQ(ReadFile(dir.path() / "out.lng"), "previous") << c.what;
  }
}

TEST(LanguageCompilerTest, TextModeConvertsAndKeepsLineEnds) {
  TempDir dir;
  WriteFile(dir.path() / "in.txt", "► Итог ◄\r\n╔═╗ @pid\nlast");
  ASSERT_EQ(Compile("--text " + dir.str() + "in.txt " + dir.str() + "out.txt"), 0);
  EXPECT_EQ(ReadFile(dir.path() / "out.txt"), "\x10 \x88\xE2\xAE\xA3 \x11\r\n\xC9\xCD\xBB @pid\nlast");
}

}  // namespace
}  // namespace qorva
