/*
 * Converts text between code page 866 and UTF-8, and decides which of the two a text from outside
 * is in. One table of the upper 128 bytes serves both directions: indexed by byte on the way to
 * Unicode, searched by character on the way back. The UTF-8 side rests on a strict decoder that
 * returns length 0 for malformed bytes; detection rejects the whole text on the first such result,
 * while conversion writes "?" and goes on. The functions that cut or store text run the detection
 * first and choose their path by it.
 */
#include "core/cp866.h"

#include <array>

namespace qorva {
namespace {

// Bytes 128 to 255.
constexpr std::array<char32_t, 128> kUpperHalf = {
    // 0x80: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A,
    0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A,
    0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7,
    0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Three bytes are the longest form needed, since the table holds nothing above 0xFFFF. U+0410
// takes the middle branch: 0x410 >> 6 is 0x10, which gives D0, and its low six bits, 0x10, give
// 90.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

char32_t Cp866ToUnicode(unsigned char byte) {
  return byte < 128 ? static_cast<char32_t>(byte) : kUpperHalf[byte - 128];
}

bool UnicodeToCp866(char32_t ch, unsigned char& byte) {
  if (ch < 128) {
    byte = static_cast<unsigned char>(ch);
    return true;
  }
  // The arrows are not in the table, so they are matched here. This holds in one direction only:
  // Cp866ToUnicode turns byte 16 into U+0010, not into the arrow.
  if (ch == 0x25BA) {  // ►
    byte = 16;
    return true;
  }
  if (ch == 0x25C4) {  // ◄
    byte = 17;
    return true;
  }
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == ch) {
      byte = static_cast<unsigned char>(128 + i);
      return true;
    }
  }
  return false;
}

std::string Cp866ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) AppendUtf8(out, Cp866ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// The length of the valid UTF-8 character at `at`, and the character; 0
// when the bytes there are none (a stray, overlong, surrogate or cut-off
// sequence).
std::size_t Utf8Char(std::string_view text, std::size_t at, char32_t& ch) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t lowest = 0;
  // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so none of them
  // passes as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, ch = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, ch = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, ch = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (byte(at + i) & 0x3F);
  }
  // Catches what the lead byte lets through: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes must reach, and F4 90 80 80 decodes to 0x110000.
  if (ch < lowest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool IsUtf8Text(std::string_view text) {
  // Most texts are plain ASCII: they are passed over at once.
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80) ++first;
  if (first == text.size()) return false;
  bool wide = false;
  for (std::size_t at = first; at < text.size();) {
    char32_t ch = 0;
    const std::size_t length = Utf8Char(text, at, ch);
    if (length == 0) return false;
    wide = wide || length > 1;
    at += length;
  }
  return wide;
}

std::string Utf8ToCp866(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    const std::size_t length = Utf8Char(text, at, ch);
    unsigned char byte = '?';
    if (length == 0 || !UnicodeToCp866(ch, byte)) byte = '?';
    out += static_cast<char>(byte);
    // A refused sequence advances by one byte only, so the loop cannot stall and decoding resumes
    // at the next byte: a cut-off E2 82 at the end becomes two "?".
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::string CutRemoteText(std::string_view text, std::size_t length) {
  if (!IsUtf8Text(text)) return std::string(text.substr(0, length));
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size() && characters < length; ++characters) {
    char32_t ch = 0;
    at += Utf8Char(text, at, ch);
  }
  return std::string(text.substr(0, at));
}

RemoteText ReadRemoteText(std::string_view text, std::size_t length) {
  RemoteText read;
  // The whole text is judged before the cut. Cutting by bytes first could split the last
  // character, and the text would then be taken for code page 866.
  if (!IsUtf8Text(text)) {
    read.cp866.assign(text.substr(0, length));
    return read;
  }
  read.utf8 = CutRemoteText(text, length);
  read.cp866 = Utf8ToCp866(read.utf8);
  return read;
}

std::string StoredTextAsUtf8(std::string_view text) {
  return IsUtf8Text(text) ? std::string(text) : Cp866ToUtf8(text);
}

}  // namespace qorva
