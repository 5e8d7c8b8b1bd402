/*
 * Computes CRC-32 registers a byte at a time from a table built at compile time. Passing one
 * result as the next start continues the sum over text that comes in pieces.
 */
#include "core/crc32.h"

#include <array>

namespace qorva {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(uint32_t start, std::string_view bytes) {
  uint32_t reg = start;
  for (char ch : bytes) reg = (reg >> 8) ^ kTable[(reg ^ static_cast<unsigned char>(ch)) & 255];
  return reg;
}

uint32_t Crc32LowerCase(uint32_t start, std::string_view bytes) {
  uint32_t reg = start;
  for (char ch : bytes) {
    // Only A to Z are folded, so bytes above 127 enter the sum unchanged.
    const unsigned char c = static_cast<unsigned char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    reg = (reg >> 8) ^ kTable[(reg ^ c) & 255];
  }
  return reg;
}

}  // namespace qorva
