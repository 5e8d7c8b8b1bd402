#include "core/console.h"

namespace qorva {

Console::Console(std::FILE* out, bool utf8) : out_(out), utf8_(utf8) {}

void Console::Write(std::string_view text) {
  if (out_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out_);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
}

void Console::Flush() {
  if (out_ != nullptr) std::fflush(out_);
}

void Console::HideCursor(bool) {}
void Console::RestoreCursor() {}

bool LocaleWantsUtf8() { return false; }

}  // namespace qorva
