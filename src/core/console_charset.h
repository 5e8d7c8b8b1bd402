#pragma once
// The character set of the console. Every text the program shows is code
// page 866; the console converts it, byte by byte, into the character set
// of the user's locale. Characters that set lacks (the C locale of a
// scheduler has nothing beyond ASCII) get plain ASCII stand-ins, so the
// lines stay readable instead of showing raw code page 866 bytes.
#include <array>
#include <string>
#include <string_view>

namespace qorva {

class ConsoleCharset {
 public:
  // Code page 866 unchanged (the console of a DOS-era system).
  ConsoleCharset();

  // The conversion into `codeset`, a name as the locale gives it ("UTF-8",
  // "KOI8-R", "ANSI_X3.4-1968", "CP866" ...), through the system's
  // converter (platform/charset.h).
  static ConsoleCharset ForCodeset(std::string_view codeset);

  // Appends the converted form of `text` to `out`.
  void Convert(std::string_view text, std::string& out) const;

  // The form of one byte.
  const std::string& Form(unsigned char byte) const { return forms_[byte]; }

 private:
  std::array<std::string, 256> forms_;
};

// The ASCII stand-in of a code page 866 byte of the upper half: "+" for the
// check mark (so "[√]" reads "[+]"), "-", "|" and "+" for box drawing, "#"
// for shades and blocks, "?" for anything else (letters included).
char AsciiStandIn(unsigned char byte);

}  // namespace qorva
