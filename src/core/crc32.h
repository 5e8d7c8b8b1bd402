#pragma once
#include <cstdint>
#include <string_view>

namespace qorva {

inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// The CRC-32 register (reflected polynomial 0xEDB88320) after the last byte,
// without the final inversion: Crc32(kCrcStart, "abc") is 0xCADBBE3D. Used
// for the language file check, macro keys, alias keys and work-file names.
uint32_t Crc32(uint32_t start, std::string_view bytes);

// The same over the bytes with the ASCII letters lower-cased, without a
// lower-cased copy: the key of a name that matches without regard to case.
uint32_t Crc32LowerCase(uint32_t start, std::string_view bytes);

}  // namespace qorva
