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

}  // namespace qorva
