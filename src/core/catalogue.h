#pragma once
// The message catalogue: 256 short texts addressed by number, loaded from
// the language file and checked with a CRC-32.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

inline constexpr std::size_t kCatalogueTextMax = 64;

struct MessageCatalogue {
  std::array<std::string, 256> entries;
  const std::string& Text(int entry) const {
    static const std::string kEmpty;
    return (entry >= 0 && entry < 256) ? entries[static_cast<std::size_t>(entry)] : kEmpty;
  }
};

// Loads and checks the language file; on refusal the catalogue is left
// empty. `availableMemory` is the free-memory figure the size is checked
// against.
bool LoadCatalogue(MessageCatalogue& catalogue, const std::string& path, int64_t availableMemory);

}  // namespace qorva
