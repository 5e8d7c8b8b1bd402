#include "core/catalogue.h"

#include <algorithm>
#include <sstream>

#include "core/crc32.h"
#include "core/little_endian.h"
#include "core/text.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr uint16_t kLanguageMagic = 3102;
constexpr int kMarkerUnused = 255;
// The largest file the format allows: the 2-byte magic, one record (a
// length byte and up to 255 bytes of text) for each of the 256 slots, the
// end record and the 4-byte check value. Anything longer is not a language
// file, and is refused without being read to its end.
constexpr int64_t kLanguageFileMax = 2 + 256 * 256 + 1 + 4;

// The records of a language file, read and checked; the entries are handed
// over only when the whole file was accepted.
bool ReadLanguageFile(std::istream& in, std::array<std::string, 256>& entries) {
  unsigned char head[2];
  if (!in.read(reinterpret_cast<char*>(head), 2)) return false;
  if (LoadLe16(head) != kLanguageMagic) return false;
  uint32_t reg = kCrcStart;
  std::size_t counter = 0;
  char text[255];
  for (;;) {
    int length = in.get();
    if (length == std::char_traits<char>::eof()) return false;  // no end record
    if (length == 0) {
      unsigned char check[4];
      if (!in.read(reinterpret_cast<char*>(check), 4)) return false;
      return LoadLe32(check) == reg;  // anything behind the check value is not read
    }
    ++counter;
    if (length == kMarkerUnused) continue;
    if (!in.read(text, length)) return false;
    std::string_view bytes(text, static_cast<std::size_t>(length));
    reg = Crc32(reg, bytes);
    // Records beyond entry 255 have no slot; they still count for the check.
    if (counter < entries.size()) entries[counter] = Cut(bytes, kCatalogueTextMax);
  }
}

}  // namespace

bool LoadCatalogue(MessageCatalogue& catalogue, const std::string& path, int64_t availableMemory) {
  for (std::string& e : catalogue.entries) e.clear();
  // Only a regular file is read, and one larger than the format allows
  // (or than memory) is refused after reading no more than that.
  std::string bytes;
  if (ReadWholeInput(path, bytes, std::min(availableMemory, kLanguageFileMax + 1)) != 0) return false;
  std::istringstream in(std::move(bytes));
  std::array<std::string, 256> entries;
  if (!ReadLanguageFile(in, entries)) return false;
  entries[0].clear();  // entry 0 is the run-time error slot, never loaded
  catalogue.entries = std::move(entries);
  return true;
}

}  // namespace qorva
