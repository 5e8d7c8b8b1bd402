#include <gtest/gtest.h>

#include <cstdlib>

#include "core/console.h"
#include "core/cp866.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::TestContext;

TEST(ConsoleTest, Utf8LocaleConvertsTheUpperHalfRawLocaleDoesNot) {
  TestContext raw;
  raw.ctx.console.Write("[\xFB] \x80\xE0\xF1 \xC9\xCD\xBB \xFE ok");
  EXPECT_EQ(raw.Output(), "[\xFB] \x80\xE0\xF1 \xC9\xCD\xBB \xFE ok");

  TestContext utf8;
  utf8.ctx.console.SetUtf8(true);
  utf8.ctx.console.Write("[\xFB] \x80\xE0\xF1 \xC9\xCD\xBB \xFE ok");
  EXPECT_EQ(utf8.Output(), "[√] Арё ╔═╗ ■ ok");
}

TEST(ConsoleTest, EveryByteMapsBackToItself) {
  for (int b = 0; b < 256; ++b) {
    unsigned char back = 0;
    ASSERT_TRUE(UnicodeToCp866(Cp866ToUnicode(static_cast<unsigned char>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
}

TEST(ConsoleTest, CursorIsHiddenOnlyOnATerminal) {
  TestContext pipe;
  pipe.ctx.console.HideCursor(false);
  pipe.ctx.console.RestoreCursor();
  EXPECT_EQ(pipe.Output(), "");

  TestContext terminal;
  terminal.ctx.console.HideCursor(true);
  terminal.ctx.console.RestoreCursor();
  terminal.ctx.console.RestoreCursor();  // restored once only
  EXPECT_EQ(terminal.Output(), "\x1b[?25l\x1b[?25h");
}

TEST(ConsoleTest, LocaleVariablesInOrder) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},   {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "ru_RU.utf8", true}, {nullptr, "C.UTF-8", "C", true},
      {"", "", "de_DE.UTF-8", true},        {nullptr, "ru_RU.CP866", "en_US.UTF-8", false},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  const char* saved[3];
  std::string keep[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_CTYPE", c.ctype);
    set("LANG", c.lang);
    EXPECT_EQ(LocaleWantsUtf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                         << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? keep[i].c_str() : nullptr);
}

}  // namespace
}  // namespace qorva
