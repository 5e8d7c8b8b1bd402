#include "core/console_charset.h"

#include "core/cp866.h"
#include "core/text.h"
#include "platform/charset.h"

namespace qorva {
namespace {

// "utf-8", "UTF8" and "utf_8" are one name.
std::string PlainName(std::string_view name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_') plain += UpperChar(c);
  return plain;
}

bool IsCp866(std::string_view codeset) {
  const std::string plain = PlainName(codeset);
  return plain == "CP866" || plain == "IBM866" || plain == "866" || plain == "CSIBM866";
}

}  // namespace

ConsoleCharset::ConsoleCharset() {
  for (int b = 0; b < 256; ++b) forms_[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
}

ConsoleCharset ConsoleCharset::ForCodeset(std::string_view codeset) {
  ConsoleCharset charset;
  if (IsCp866(codeset)) return charset;
  Cp866Conversion conversion{std::string(codeset)};
  const bool utf8 = PlainName(codeset) == "UTF8";
  for (int b = 0x80; b < 0x100; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::string& form = charset.forms_[byte];
    if (conversion.ConvertByte(byte, form)) continue;
    // Without a usable iconv UTF-8 is still known from the program's own table.
    form = utf8 ? Cp866ToUtf8(std::string(1, static_cast<char>(byte))) : std::string(1, AsciiStandIn(byte));
  }
  // The two arrows that mark failed sessions and the version text (bytes
  // 16 and 17, "►" and "◄" on a DOS screen) would be control characters
  // anywhere else: a failed session would lose its mark.
  charset.forms_[16] = utf8 ? "\u25BA" : ">";
  charset.forms_[17] = utf8 ? "\u25C4" : "<";
  return charset;
}

void ConsoleCharset::Convert(std::string_view text, std::string& out) const {
  for (char c : text) out += forms_[static_cast<unsigned char>(c)];
}

char AsciiStandIn(unsigned char byte) {
  switch (byte) {
    case 0xFB: return '+';              // check mark
    case 0xC4: case 0xCD: return '-';   // horizontal lines
    case 0xB3: case 0xBA: return '|';   // vertical lines
    case 0xB0: case 0xB1: case 0xB2:    // shades
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:  // blocks
    case 0xFE: return '#';              // square
    case 0xF9: case 0xFA: return '.';   // middle dots
    case 0xFF: return ' ';              // no-break space
    default: break;
  }
  if (byte >= 0xB4 && byte <= 0xDA) return '+';  // corners, tees and crossings
  return '?';
}

}  // namespace qorva
