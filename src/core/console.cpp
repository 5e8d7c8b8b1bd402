#include "core/console.h"

#include <cstdlib>
#include <string>

#include "core/cp866.h"

namespace qorva {

Console::Console(std::FILE* out, bool utf8) : out_(out), utf8_(utf8) {}

void Console::Write(std::string_view text) {
  if (out_ == nullptr || text.empty()) return;
  if (utf8_) {
    std::string converted = Cp866ToUtf8(text);
    std::fwrite(converted.data(), 1, converted.size(), out_);
  } else {
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
  // Lines are the unit the sysop watches; in-place progress is flushed by
  // the code that draws it.
  Flush();
}

void Console::Flush() {
  if (out_ != nullptr) std::fflush(out_);
}

void Console::HideCursor(bool isTerminal) {
  if (!isTerminal || cursorHidden_ || out_ == nullptr) return;
  std::fputs("\x1b[?25l", out_);
  std::fflush(out_);
  cursorHidden_ = true;
}

void Console::RestoreCursor() {
  if (!cursorHidden_ || out_ == nullptr) return;
  std::fputs("\x1b[?25h", out_);
  std::fflush(out_);
  cursorHidden_ = false;
}

bool LocaleWantsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      value = v;
      break;
    }
  }
  if (value == nullptr) return false;
  std::string text;
  for (const char* p = value; *p != '\0'; ++p)
    if (*p != '-' && *p != '_') text += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p + 32 : *p);
  return text.find("utf8") != std::string::npos;
}

}  // namespace qorva
