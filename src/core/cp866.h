#pragma once
// Code page 866, the character set of every text the program handles, and
// its mapping to Unicode for UTF-8 consoles and UTF-8 sources.
#include <string>
#include <string_view>

namespace qorva {

// The Unicode character of a code page 866 byte (bytes below 128 map to
// themselves).
char32_t Cp866ToUnicode(unsigned char byte);

// The code page 866 byte of a Unicode character; false when there is none.
// Besides the upper half of the code page this knows the two arrows 16 and
// 17 ("►", "◄") that texts use as markers.
bool UnicodeToCp866(char32_t ch, unsigned char& byte);

// Code page 866 text as UTF-8.
std::string Cp866ToUtf8(std::string_view text);

// True when the text is valid UTF-8 (shortest forms, no surrogates) and
// not plain ASCII: a text from outside in UTF-8. Code page 866 letters
// almost never form valid UTF-8 sequences, so such a text is taken as
// UTF-8.
bool IsUtf8Text(std::string_view text);

// UTF-8 text in code page 866; a character the code page lacks, or a byte
// that is no valid UTF-8, becomes "?".
std::string Utf8ToCp866(std::string_view text);

// A text a remote system sent, as a record keeps it: `cp866` cut to
// `length` bytes; when the text is UTF-8 (IsUtf8Text), `utf8` holds it cut
// to `length` characters (never inside one) and `cp866` is its code page
// 866 form, else `utf8` is empty.
struct RemoteText {
  std::string cp866;
  std::string utf8;
};
RemoteText ReadRemoteText(std::string_view text, std::size_t length);

// The text cut to `length` characters when it is UTF-8, else to `length`
// bytes.
std::string CutRemoteText(std::string_view text, std::size_t length);

// A stored text as UTF-8: a UTF-8 text as it is, code page 866 converted.
std::string StoredTextAsUtf8(std::string_view text);

}  // namespace qorva
