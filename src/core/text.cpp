/*
 * Helpers for numbers, case, words and control characters in byte strings. The functions that
 * return a string mostly wrap a variant that works in place or without a copy, so the rules sit in
 * that variant. ShortText carries the integer formatting, which IntToText borrows for ordinary
 * widths.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qorva {

std::string Cut(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, max));
}

void CutInPlace(std::string& text, std::size_t max) {
  if (text.size() > max) text.resize(max);
}

int64_t StrToInt64(std::string_view text) {
  // Eighteen nines lie well inside 64 bits, so the negation at the end cannot overflow.
  constexpr int64_t kLargest = 999999999999999999LL;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // A sign alone counts as no number. The text "-1" gives the same result as an error, so callers
  // cannot tell them apart.
  if (i >= text.size()) return -1;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return -1;
    const int digit = c - '0';
    // Tested before multiplying, so `value` never passes the limit. With a limit of 99, 9 followed
    // by 9 passes (90 / 10 = 9), while 10 followed by 0 fails (99 / 10 = 9).
    if (value > (kLargest - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Only two figures of the same sign can overflow, so the sign of `a` tells which end was passed.
  if (__builtin_add_overflow(a, b, &sum)) return a < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}

int32_t StrToInt(std::string_view text) {
  const int64_t value = StrToInt64(text);
  if (value > INT32_MAX || value < INT32_MIN) return -1;
  return static_cast<int32_t>(value);
}

std::string IntToText(int64_t value, int width) {
  // A 64-bit number takes at most 20 characters with its sign, so up to width 24 nothing is lost
  // to ShortText's capacity.
  if (width <= 24) return ShortText().AppendInt(value, width).Text();
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

ShortText& ShortText::Append(std::string_view text) {
  // `size_` never exceeds kCapacity, so the subtraction cannot wrap around.
  const std::size_t n = std::min(text.size(), kCapacity - size_);
  std::memcpy(data_ + size_, text.data(), n);
  size_ = static_cast<uint8_t>(size_ + n);
  return *this;
}

ShortText& ShortText::Append(std::size_t count, char c) {
  const std::size_t n = std::min(count, kCapacity - size_);
  std::memset(data_ + size_, c, n);
  size_ = static_cast<uint8_t>(size_ + n);
  return *this;
}

ShortText& ShortText::AppendInt(int64_t value, int width) {
  // The magnitude is taken unsigned so that the smallest value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::size_t digits = 1;
  for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  const std::size_t length = digits + (value < 0 ? 1 : 0);
  if (width > 0 && length < static_cast<std::size_t>(width)) Append(static_cast<std::size_t>(width) - length, '0');
  if (value < 0) Append('-');
  // The digits are written from the last one back; those beyond the room
  // are dropped like any other byte.
  const std::size_t kept = std::min(digits, kCapacity - size_);
  // When room is short the leading digits survive: 1234 with two bytes left skips 4 and 3 and
  // stores "12".
  for (std::size_t i = digits; i > 0; --i) {
    if (i <= kept) data_[size_ + i - 1] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  size_ = static_cast<uint8_t>(size_ + kept);
  return *this;
}

std::string HexText(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Runs at least once, so that 0 still gives a digit.
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(text.size()) < digits)
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

void LowerCaseInPlace(std::string& text) {
  // Eight bytes at a time: a byte gets 0x20 added when it lies in 'A'..'Z'
  // (bytes with the high bit set, code page 866 letters among them, stay).
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // With the high bits cleared, no byte's sum exceeds 0x7F + 0x3F = 0xBE, so nothing carries
    // into the next byte.
    const uint64_t low = word & ~kHighs;
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;      // high bit: at least 'A'
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;  // high bit: beyond 'Z'
    // A byte past 'Z' sets both marks and the XOR cancels them; `~word` then drops bytes whose own
    // high bit was set.
    const uint64_t upper = (fromA ^ pastZ) & ~word & kHighs;
    // Moves each mark from 0x80 to 0x20, a bit that is clear in capitals: 'A' 0x41 becomes 0x61.
    word |= upper >> 2;
    std::memcpy(p, &word, 8);
  }
  for (; left > 0; ++p, --left) *p = LowerChar(*p);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  LowerCaseInPlace(out);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

CharSet MakeCharSet(std::string_view chars) {
  CharSet set;
  // Without the cast, bytes from 0x80 up could turn negative and index outside the set.
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::string_view NextWordView(std::string_view text, std::size_t& pos, const CharSet& delimiters) {
  if (pos >= text.size()) return {};
  // Runs of blanks thus separate only once, while other delimiters can give empty words: "a,,b"
  // split at "," gives "a", "" and "b". An empty word therefore does not prove the end of the
  // text; compare `pos` with the size.
  if (InSet(delimiters, ' ') || InSet(delimiters, '\t')) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  std::size_t start = pos;
  while (pos < text.size() && !InSet(delimiters, text[pos])) ++pos;
  std::string_view word = text.substr(start, pos - start);
  if (pos < text.size()) ++pos;
  return word;
}

std::string NextWord(std::string_view text, std::size_t& pos, const CharSet& delimiters) {
  return std::string(NextWordView(text, pos, delimiters));
}

std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

namespace {

// The stand-in of an ASCII control character (a tab a blank, the others
// "?"), or the byte itself.
char AsciiControlStandIn(char c) {
  // Compared unsigned, since a signed char would put the bytes from 0x80 up below 0x20.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u == '\t') return ' ';
  return u < 0x20 || u == 0x7F ? '?' : c;
}

}  // namespace

std::string ReplaceAsciiControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiControlStandIn(c);
  return out;
}

// Each byte is replaced by exactly one, so the length stays. The text must be in code page 866: in
// UTF-8, 0x8D can be part of a longer character, which this would break.
void ReplaceControlCharacters(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      text[i] = AsciiControlStandIn(text[i]);
    } else if (c == 0x8D) {
      text[i] = 'H';
    } else if (c == 0xFF) {
      text[i] = ' ';
    }
  }
}

std::string ReplaceControlCharacters(std::string_view text) {
  std::string out(text);
  ReplaceControlCharacters(out.data(), out.size());
  return out;
}

}  // namespace qorva
