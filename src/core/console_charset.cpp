#include "core/console_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "core/cp866.h"
#include "core/text.h"

namespace qorva {
namespace {

constexpr const char* kAsciiCodeset = "ANSI_X3.4-1968";  // what the C locale reports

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

// One byte through iconv; false when the target set has no such character.
bool ConvertByte(iconv_t cd, unsigned char byte, std::string& form) {
  char in[1] = {static_cast<char>(byte)};
  char out[16];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // A positive count means iconv substituted something it could not
  // convert reversibly: that is no better than a stand-in.
  if (done != 0 || inLeft != 0) return false;
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  form.assign(out, static_cast<std::size_t>(outPtr - out));
  return !form.empty();
}

}  // namespace

ConsoleCharset::ConsoleCharset() {
  for (int b = 0; b < 256; ++b) forms_[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
}

ConsoleCharset ConsoleCharset::ForCodeset(std::string_view codeset) {
  ConsoleCharset charset;
  if (IsCp866(codeset)) return charset;
  const std::string name(codeset);
  iconv_t cd = name.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open(name.c_str(), "CP866");
  const bool utf8 = PlainName(codeset) == "UTF8";
  for (int b = 0x80; b < 0x100; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::string& form = charset.forms_[byte];
    if (cd != reinterpret_cast<iconv_t>(-1) && ConvertByte(cd, byte, form)) continue;
    // Without a usable iconv UTF-8 is still known from the program's own table.
    form = utf8 ? Cp866ToUtf8(std::string(1, static_cast<char>(byte))) : std::string(1, AsciiStandIn(byte));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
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

std::string LocaleCodeset() {
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view name(value);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) break;
    const std::size_t at = name.find('@', dot);
    return std::string(name.substr(dot + 1, at == std::string_view::npos ? std::string_view::npos : at - dot - 1));
  }
  return kAsciiCodeset;
}

}  // namespace qorva
