#pragma once
// Text and number helpers shared by every subsystem. Texts are byte strings
// in code page 866; case changes touch ASCII letters only.
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qorva {

// Longest text the program keeps anywhere (length-prefixed strings).
inline constexpr std::size_t kMaxText = 255;

// The one helper that applies a documented length limit: the first `max`
// bytes of the text.
std::string Cut(std::string_view text, std::size_t max);
void CutInPlace(std::string& text, std::size_t max);

// Whole-number conversion of the entire text (optional sign, digits); -1 for
// the empty text, anything else that is not a number, or a value outside the
// signed 32-bit range.
int32_t StrToInt(std::string_view text);

// The sum of two figures (byte counts, sizes), held at the largest or
// smallest 64-bit value instead of wrapping: a log may claim any figure,
// and a total over many sessions must never overflow.
int64_t SaturatingAdd(int64_t a, int64_t b);

// The same for byte counts and offsets: -1 also for a value beyond
// 999 999 999 999 999 999 (far above any file a log can name).
int64_t StrToInt64(std::string_view text);

// Decimal text with "0" put in front until it is at least `width` long (for a
// negative number the zeros go in front of the "-": -5 width 3 is "0-5").
std::string IntToText(int64_t value, int width = 0);

// A short text built in place, without allocation: numbers, dates and
// other column texts of report lines. It holds at most kCapacity bytes;
// what goes beyond is dropped.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 47;
  ShortText() = default;
  explicit ShortText(std::string_view text) { Append(text); }
  ShortText& Append(std::string_view text);
  ShortText& Append(char c) {
    if (size_ < kCapacity) data_[size_++] = c;
    return *this;
  }
  ShortText& Append(std::size_t count, char c);
  // The same text as IntToText(value, width).
  ShortText& AppendInt(int64_t value, int width = 0);
  // Two digits, with a leading zero; for values 0..99.
  ShortText& AppendTwoDigits(int value) {
    Append(static_cast<char>('0' + value / 10 % 10));
    return Append(static_cast<char>('0' + value % 10));
  }
  std::string_view View() const { return {data_, size_}; }
  operator std::string_view() const { return View(); }
  std::string Text() const { return std::string(data_, size_); }
  std::size_t size() const { return size_; }
  char& operator[](std::size_t at) { return data_[at]; }

 private:
  char data_[kCapacity];
  uint8_t size_ = 0;
};

// Upper-case hexadecimal with leading zeros to at least `digits` digits.
std::string HexText(uint32_t value, int digits);

// Only the ASCII letters change case; inline, as the log scan and the
// template engine call them for every byte they compare.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the text starts with the prefix. Most texts fail on their first
// byte: that is tested before the rest is compared, and the prefix's length
// is known when compiling, so a long chain of tests costs little per line.
template <std::size_t N>
inline bool Begins(std::string_view text, const char (&prefix)[N]) {
  constexpr std::size_t kLength = N - 1;
  static_assert(kLength > 0);
  return text.size() >= kLength && text[0] == prefix[0] && std::memcmp(text.data(), prefix, kLength) == 0;
}

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string LowerCase(std::string_view text);
void LowerCaseInPlace(std::string& text);
std::string UpperCase(std::string_view text);

// A set of delimiter bytes.
using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view chars);
inline bool InSet(const CharSet& set, char c) {
  return set.test(static_cast<unsigned char>(c));
}

// Reads the next word from `pos` (0-based; updated). When the set holds a
// blank or a tab, blanks and tabs are skipped first; the word ends at the
// end of the text or at a delimiter, and that one delimiter is stepped over.
// A position at or past the end gives an empty word and stays unchanged.
std::string NextWord(std::string_view text, std::size_t& pos, const CharSet& delimiters);
// NextWord without a copy: the word is a part of `text`.
std::string_view NextWordView(std::string_view text, std::size_t& pos, const CharSet& delimiters);

// Removes blanks and tabs at both ends.
std::string Trim(std::string_view text);

// Text that came from outside (a log line: a remote's sysop, system and
// mailer names, file names) is made harmless before the program shows,
// reports or posts it: every control character (0x00 to 0x1F and DEL) is
// replaced, a tab by a blank and the others by "?". Two bytes above 0x7F
// that FidoNet software treats as controls get look-alikes: 0x8D, the
// capital EN in code page 866, is also the soft carriage return that many
// readers and tossers drop or break a line at, so it becomes the Latin "H"
// (the usual FidoNet stand-in); 0xFF, the no-break space, becomes a blank.
// The other bytes 0x80 to 0xFE are letters, box drawing and signs in code
// page 866 and stay.
void ReplaceControlCharacters(char* text, std::size_t size);
std::string ReplaceControlCharacters(std::string_view text);
// Only the ASCII control characters replaced as above (0x00 to 0x1F and
// DEL), every other byte kept: for texts that may be UTF-8, such as those
// the archive stores.
std::string ReplaceAsciiControls(std::string_view text);

}  // namespace qorva
