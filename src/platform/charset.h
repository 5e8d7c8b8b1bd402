#pragma once
// The system's character sets: the one the user's locale names, and
// conversions from code page 866 into another set.
#include <string>

namespace qorva {

// The character set of the locale the environment names (LC_ALL, else
// LC_CTYPE, else LANG), without changing the program's own locale. A locale
// that is not installed still tells its set by its name ("ru_RU.UTF-8");
// no locale at all is the C locale, plain ASCII ("ANSI_X3.4-1968").
std::string LocaleCodeset();

// The system's conversion (iconv) from code page 866 into `codeset`, a name
// as the locale gives it ("UTF-8", "KOI8-R", ...).
class Cp866Conversion {
 public:
  explicit Cp866Conversion(const std::string& codeset);
  ~Cp866Conversion();
  Cp866Conversion(const Cp866Conversion&) = delete;
  Cp866Conversion& operator=(const Cp866Conversion&) = delete;

  // False when the system knows no such conversion.
  bool Usable() const { return handle_ != nullptr; }

  // The form of one byte in the target set; false when the set has no such
  // character (a substitution the converter makes on its own counts as
  // none).
  bool ConvertByte(unsigned char byte, std::string& form);

 private:
  void* handle_ = nullptr;
};

}  // namespace qorva
