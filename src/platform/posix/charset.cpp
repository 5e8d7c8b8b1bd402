/*
 * Finds the character set of the environment's locale and turns single CP866 bytes into it through
 * iconv. A codeset name such as LocaleCodeset returns goes to the Cp866Conversion constructor,
 * which opens one descriptor. ConvertByte reuses that descriptor for each byte and the destructor
 * closes it. With a null handle ConvertByte returns false.
 */
#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

namespace qorva {
namespace {

constexpr const char* kAsciiCodeset = "ANSI_X3.4-1968";  // what the C locale reports

// iconv_open reports failure as -1 cast to the pointer type, so a null test would miss it.
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

}  // namespace

std::string LocaleCodeset() {
  // Reads the environment's locale into a separate object, so the process's own locale stays
  // unchanged.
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
    // The first variable that is set decides, even when it names no codeset; later ones are not
    // asked.
    if (dot == std::string_view::npos) break;
    const std::size_t at = name.find('@', dot);
    // "ru_RU.KOI8-R@x" gives "KOI8-R".
    return std::string(name.substr(dot + 1, at == std::string_view::npos ? std::string_view::npos : at - dot - 1));
  }
  return kAsciiCodeset;
}

Cp866Conversion::Cp866Conversion(const std::string& codeset) {
  if (codeset.empty()) return;
  iconv_t cd = iconv_open(codeset.c_str(), "CP866");
  if (cd != kNoConversion) handle_ = cd;
}

Cp866Conversion::~Cp866Conversion() {
  if (handle_ != nullptr) iconv_close(static_cast<iconv_t>(handle_));
}

bool Cp866Conversion::ConvertByte(unsigned char byte, std::string& form) {
  if (handle_ == nullptr) return false;
  const auto cd = static_cast<iconv_t>(handle_);
  char in[1] = {static_cast<char>(byte)};
  char out[16];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  // Puts the descriptor back into its initial shift state, so nothing left from an earlier byte
  // affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // A positive count means iconv substituted something it could not
  // convert reversibly: that is no better than a stand-in.
  if (done != 0 || inLeft != 0) return false;
  // Stateful encodings may need a closing sequence; writing it here makes the form complete in
  // itself.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  form.assign(out, static_cast<std::size_t>(outPtr - out));
  return !form.empty();
}

}  // namespace qorva
