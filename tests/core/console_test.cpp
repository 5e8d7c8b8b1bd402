/*
 * Checks what the console makes of text in code page 866: its conversion to the character set of
 * the locale, its handling of progress drawn with backspaces and carriage returns, and the
 * warnings it copies to standard error. Tests write through the console of a TestContext and
 * compare the collected output byte for byte. A fresh context draws in place and passes code page
 * 866 bytes through unchanged, so a test sets only the modes it is about.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/console.h"
#include "core/cp866.h"
#include "platform/charset.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::TestContext;

// "[√] Арё ╔═╗ ■ ok" in code page 866.
const std::string kSample = "[\xFB] \x80\xE0\xF1 \xC9\xCD\xBB \xFE ok";

TEST(ConsoleTest, TextIsWrittenInTheLocaleCharacterSet) {
  struct Case {
    const char* codeset;
    std::string expected;
  } cases[] = {
      {"CP866", kSample},
      {"IBM866", kSample},
      {"UTF-8", "[√] Арё ╔═╗ ■ ok"},
      {"utf8", "[√] Арё ╔═╗ ■ ok"},
      {"KOI8-R", "[\x96] \xE1\xD2\xA3 \xA5\xA0\xA8 \x94 ok"},
      // The C locale: ASCII stand-ins, so cron mail stays readable.
      {"ANSI_X3.4-1968", "[+] ??? +-+ # ok"},
      {"", "[+] ??? +-+ # ok"},
      {"no-such-charset", "[+] ??? +-+ # ok"},
  };
  for (const Case& c : cases) {
    TestContext tc;
    tc.ctx.console.SetCharset(ConsoleCharset::ForCodeset(c.codeset));
    tc.ctx.console.Write(kSample);
    EXPECT_EQ(tc.Output(), c.expected) << c.codeset;
  }
}

TEST(ConsoleTest, StandInsAreAsciiForEveryByte) {
  const ConsoleCharset ascii = ConsoleCharset::ForCodeset("ANSI_X3.4-1968");
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const std::string& form = ascii.Form(static_cast<unsigned char>(b));
    // Asserted, not just expected, since the next check reads the first character.
    ASSERT_EQ(form.size(), 1u) << b;
    EXPECT_LT(static_cast<unsigned char>(form[0]), 0x80) << b;
  }
  EXPECT_EQ(AsciiStandIn(0xB3), '|');
  EXPECT_EQ(AsciiStandIn(0xDA), '+');
  EXPECT_EQ(AsciiStandIn(0xC4), '-');
}

// Holds only if no two bytes share a Unicode character; a duplicate would come back as the wrong
// byte.
TEST(ConsoleTest, EveryByteMapsBackToItself) {
  for (int b = 0; b < 256; ++b) {
    unsigned char back = 0;
    ASSERT_TRUE(UnicodeToCp866(Cp866ToUnicode(static_cast<unsigned char>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
}

// Away from a terminal the console writes each line once, as it finally
// shows: progress drawn with backspaces and carriage returns leaves no
// control character behind.
TEST(ConsoleTest, LinesAreWrittenFinishedWhenNotDrawnInPlace) {
  // In the scan case four backspaces put the cursor on the second blank before the percent sign.
  // Later numbers overwrite three columns there, so 100 lands in front of a % that is written
  // once, and the return lets the check mark replace the blank in the bracket. The newline keeps
  // text to the right of the cursor. Blanks left at the end by an erased letter are dropped, as
  // the work-file case shows.
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string expected;
  } cases[] = {
      {"scan progress",
       {"[ ] Reading log:    %\b\b\b\b", "  5\b\b\b", " 50\b\b\b", "w\b", " \b", "100\r[\xFB", "\n"},
       "[\xFB] Reading log: 100%\n"},
      {"step finished over its bracket", {"  ] Section done\r[", "\xFB\n", "\n"}, "[\xFB] Section done\n\n"},
      {"work-file letter at the end of a line", {"[*] text", "r\b", " \b", "\n"}, "[*] text\n"},
      {"busy counter taken back, then a line over it",
       {"Log busy (#01)\b", "\b\b02", std::string(13, '\b'), "[?] Fatal error: still busy\n"},
       "[?] Fatal error: still busy\n"},
      {"backspace at the start of a line", {"\b\bab\n"}, "ab\n"},
  };
  for (const Case& c : cases) {
    TestContext tc;
    tc.ctx.console.SetInPlace(false);
    // The pieces go in one by one, so the unfinished line and its cursor must survive between
    // calls.
    for (const std::string& w : c.writes) tc.ctx.console.Write(w);
    EXPECT_EQ(tc.Output(), c.expected) << c.what;
  }

  TestContext pending;
  pending.ctx.console.SetInPlace(false);
  // The backspaces leave the cursor on the 4; EndLine must still put out the whole line, 45
  // included.
  pending.ctx.console.Write("[ ] Reading log:  45\b\b");
  EXPECT_EQ(pending.Output(), "");  // not finished yet
  pending.ctx.console.EndLine();
  EXPECT_EQ(pending.Output(), "[ ] Reading log:  45\n");
}

// The counterpart of the test above: control characters pass straight through, and EndLine adds
// just a newline.
TEST(ConsoleTest, OnATerminalProgressIsDrawnInPlace) {
  TestContext tc;
  tc.ctx.console.Write("[ ] Reading log:    %\b\b\b\b");
  tc.ctx.console.Write("100\r[\xFB");
  tc.ctx.console.EndLine();  // the cursor stands behind the text
  EXPECT_EQ(tc.Output(), "[ ] Reading log:    %\b\b\b\b100\r[\xFB\n");
}

TEST(ConsoleTest, ErrorLineFollowsTheOutputOnStandardError) {
  TestContext tc;
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  tc.ctx.console.SetErrorStream(err);
  tc.ctx.console.SetInPlace(false);
  tc.ctx.console.SetCharset(ConsoleCharset::ForCodeset("UTF-8"));
  tc.ctx.console.WriteLine("[?] Fatal error: \x8D\xA5\xE2");
  tc.ctx.console.Write("[ ] half a line");
  // The warning is kept without its [?] mark and in code page 866, and the plain text written
  // after it does not replace it.
  EXPECT_EQ(tc.ctx.console.LastWarning(), "Fatal error: \x8D\xA5\xE2");
  tc.ctx.console.WriteError("\x8D\xA5\xE2 configuration");
  // WriteError first finishes the half-written line, which is why a newline follows it here.
  EXPECT_EQ(tc.Output(), "[?] Fatal error: Нет\n[ ] half a line\n");
  std::rewind(err);
  char buffer[100] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
  std::fclose(err);
  EXPECT_EQ(std::string(buffer, n), "qorva: Нет configuration\n");
}

TEST(ConsoleTest, CursorIsHiddenOnlyOnATerminal) {
  TestContext pipe;
  pipe.ctx.console.HideCursor(false);
  pipe.ctx.console.RestoreCursor();
  EXPECT_EQ(pipe.Output(), "");

  TestContext terminal;
  terminal.ctx.console.HideCursor(true);
  // The first context shows that restoring a cursor that was not hidden writes nothing.
  terminal.ctx.console.RestoreCursor();
  terminal.ctx.console.RestoreCursor();  // restored once only
  EXPECT_EQ(terminal.Output(), "\x1b[?25l\x1b[?25h");
}

// The character set comes from LC_ALL, else LC_CTYPE, else LANG; a locale
// that is not installed still names its set.
TEST(ConsoleTest, LocaleVariablesInOrder) {
  // Null leaves a variable unset; an empty string sets it to nothing, and it is passed over in the
  // same way. The set is the part between the dot and any @, so xx_YY.ISO-8859-5@euro gives
  // ISO-8859-5. A name without a dot gives ASCII and still hides the variables after it.
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    const char* codeset;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
      {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},
      {nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {nullptr, "C.UTF-8", "C", "UTF-8"},
      {"", "", "xx_YY.KOI8-R", "KOI8-R"},
      {nullptr, "xx_YY.ISO-8859-5@euro", "C.UTF-8", "ISO-8859-5"},
      {"xx_YY", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Copies, because the pointer from getenv may not survive the setenv calls below. The flag
  // beside each one tells an unset variable from an empty one.
  std::string keep[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (had[i]) keep[i] = v;
  }
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_CTYPE", c.ctype);
    set("LANG", c.lang);
    // A failed EXPECT lets the test run on to the loop that restores the environment; an ASSERT
    // would skip it and leave later tests with a changed locale.
    EXPECT_EQ(LocaleCodeset(), c.codeset) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                          << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) set(names[i], had[i] ? keep[i].c_str() : nullptr);
}

TEST(ConsoleTest, WarningsAlsoGoToStandardErrorAndQuietShowsOnlyThem) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&buffer, &size);
  ASSERT_NE(err, nullptr);
  {
    TestContext tc;
    tc.ctx.console.SetErrorStream(err);
    tc.ctx.console.SetCopyWarnings(true);
    tc.ctx.console.SetShown(Console::Shown::kWarnings);
    // Of the four lines written, only the one marked [?] may appear. The progress line checks that
    // text put together from several writes is held back too.
    tc.ctx.console.WriteLine("[\xFB] Reading configuration x.ctl");
    tc.ctx.console.Write("[ ] Reading log: 50%\b\b\b100%");
    tc.ctx.console.WriteLine();
    tc.ctx.console.WriteLine("[?] Unknown keyword in line 2: \"lgo\"");
    tc.ctx.console.WriteLine("[*] Processed: 0");
    EXPECT_EQ(tc.Output(), "[?] Unknown keyword in line 2: \"lgo\"\n");
    // Detaches the stream before it is closed below, so the console keeps no pointer to it.
    tc.ctx.console.SetErrorStream(nullptr);
  }
  // Closing brings buffer and size up to date, so they are read only afterwards; the memory then
  // belongs to the caller, who frees it.
  std::fclose(err);
  EXPECT_EQ(std::string(buffer, size), "qorva: Unknown keyword in line 2: \"lgo\"\n");
  std::free(buffer);
}

}  // namespace
}  // namespace qorva
