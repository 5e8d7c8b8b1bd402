#pragma once
// The message catalogue: 256 short texts addressed by number, loaded from
// the language file and checked with a CRC-32.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

inline constexpr std::size_t kCatalogueTextMax = 64;

// A text with its own entry whose English wording the program also knows:
// a language file made before the entry existed leaves it empty, and the
// English text is shown instead of nothing.
struct FixedText {
  int entry;
  const char* english;
};

struct MessageCatalogue {
  std::array<std::string, 256> entries;
  const std::string& Text(int entry) const {
    static const std::string kEmpty;
    return (entry >= 0 && entry < 256) ? entries[static_cast<std::size_t>(entry)] : kEmpty;
  }
  std::string Text(const FixedText& text) const {
    const std::string& own = Text(text.entry);
    return own.empty() ? std::string(text.english) : own;
  }
};

// Loads and checks the language file; on refusal the catalogue is left
// empty. `availableMemory` is the free-memory figure the size is checked
// against.
bool LoadCatalogue(MessageCatalogue& catalogue, const std::string& path, int64_t availableMemory);

}  // namespace qorva
