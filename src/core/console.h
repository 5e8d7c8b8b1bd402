#pragma once
// Console output: code page 866 text on standard output. When the locale
// names UTF-8 each byte above 127 is written as its Unicode character;
// otherwise bytes go out unchanged.
#include <cstdio>
#include <string_view>

namespace qorva {

inline constexpr char kCheckMark = static_cast<char>(251);  // "√" in code page 866

class Console {
 public:
  // `out` is not owned. `utf8` is normally taken from the locale
  // (LocaleWantsUtf8) by the caller.
  explicit Console(std::FILE* out = stdout, bool utf8 = false);

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Flush();
  void SetUtf8(bool on) { utf8_ = on; }
  bool Utf8() const { return utf8_; }
  void SetStream(std::FILE* out) { out_ = out; }

  // Cursor hiding uses terminal escape sequences, only on a terminal.
  void HideCursor(bool isTerminal);
  void RestoreCursor();

 private:
  std::FILE* out_;
  bool utf8_;
  bool cursorHidden_ = false;
};

// LC_ALL, else LC_CTYPE, else LANG names UTF-8.
bool LocaleWantsUtf8();

}  // namespace qorva
