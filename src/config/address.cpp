/*
 * Turns address texts into four numeric parts and back, and tests addresses against masks.
 * ParseAddress either hands a name to LookupAliasName or splits the number form with TakePart and
 * PartValue; a failure shows in its flags, not in an exception. MatchMaskList keeps the masks it
 * parsed in the config between calls, so LoadAliases marks them invalid when it refills the alias
 * table. In the other direction PlainAddressText builds the text, and WholeAddressText,
 * AddressText and AddressKey build on it.
 */
#include "config/address.h"

#include "config/config_state.h"
#include "core/catalogue.h"
#include "core/crc32.h"
#include "core/text.h"

namespace qorva {

namespace {

// A part of an address text: a run of "*" or one to four "?" give their
// wildcard codes; a decimal number up to 65535 gives its value; anything
// else (empty, signs, mixed texts, above 65535) gives kBadPart.
int32_t PartValue(std::string_view part) {
  // Must come before the "*" test: an empty text has no character other than "*" either, so a
  // missing part would pass as a wildcard for any value.
  if (part.empty()) return kBadPart;
  if (part.find_first_not_of('*') == std::string_view::npos) return kWildAny;
  if (part.find_first_not_of('?') == std::string_view::npos) {
    static constexpr int32_t kCodes[] = {kWildDigits1, kWildDigits2, kWildDigits3, kWildDigits4};
    return part.size() <= 4 ? kCodes[part.size() - 1] : kBadPart;
  }
  int32_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return kBadPart;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value never passes 655359 and a long run of digits cannot
    // overflow.
    if (value > kMaxAddressPart) return kBadPart;
  }
  return value;
}

bool IsWildcard(int32_t code) {
  return code == kWildAny || code == kWildDigits1 || code == kWildDigits2 ||
         code == kWildDigits3 || code == kWildDigits4;
}

bool PartMatches(int32_t value, int32_t code) {
  return IsWildcard(code) ? value <= -code : value == code;
}

// Text up to the delimiter (or the end); the position steps over it.
std::string_view TakePart(std::string_view text, std::size_t& pos, char delimiter) {
  if (pos >= text.size()) return {};
  std::size_t end = text.find(delimiter, pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view part = text.substr(pos, end - pos);
  // Without the delimiter this lands one past the end, and the next call returns an empty part.
  pos = end + 1;
  return part;
}

}  // namespace

uint64_t PackAddress(const FtnAddress& a) {
  // Each part is narrowed to 16 unsigned bits before it is widened; the sign bits of a negative
  // part would otherwise spill over the parts above it. 2:5020/1.0 gives 0x0002139C00010000.
  return (static_cast<uint64_t>(static_cast<uint16_t>(a.zone)) << 48) |
         (static_cast<uint64_t>(static_cast<uint16_t>(a.net)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(a.node)) << 16) |
         static_cast<uint64_t>(static_cast<uint16_t>(a.point));
}

ParsedAddress ParseAddress(const ConfigState& config, std::string_view text, AddressMode mode) {
  ParsedAddress result;
  std::size_t start = text.find_first_not_of(" \t");
  text = start == std::string_view::npos ? std::string_view{} : text.substr(start);
  const bool numeric = !text.empty() && ((text[0] >= '0' && text[0] <= '9') ||
                                         text[0] == '?' || text[0] == '*');
  if (!numeric) {
    if (!LookupAliasName(config, text, result.address)) result.flags = kFlagUnknownAlias;
    return result;
  }
  // A domain behind "@" plays no part; it is dropped before the point is
  // looked for, so that "2:5020/1@fidonet.org" is 2:5020/1.0.
  std::string work(text.substr(0, text.find('@')));
  if (work.find('.') == std::string::npos) work += ".0";
  if (work.find(':') == std::string::npos) {
    work.insert(0, std::to_string(config.defaultAddress.zone) + ":");
  }
  std::size_t pos = 0;
  std::string_view w(work);
  FtnAddress& a = result.address;
  a.zone = PartValue(TakePart(w, pos, ':'));
  a.net = PartValue(TakePart(w, pos, '/'));
  a.node = PartValue(TakePart(w, pos, '.'));
  // The position may be past the end here, where substr would throw. "5020" becomes "2:5020.0":
  // the net takes "5020.0", node and point stay empty, and the flags come out as 0x70.
  a.point = PartValue(pos < w.size() ? w.substr(pos) : std::string_view{});
  const int32_t parts[] = {a.zone, a.net, a.node, a.point};
  const uint8_t bits[] = {kFlagZone, kFlagNet, kFlagNode, kFlagPoint};
  for (int i = 0; i < 4; ++i) {
    // Plain mode refuses wildcards as well, since their codes are negative; mask mode lets them
    // through, as they are all -9 or lower.
    const bool bad = mode == AddressMode::kPlain ? parts[i] < 0 : parts[i] == kBadPart;
    if (bad) result.flags |= bits[i];
  }
  return result;
}

namespace {

bool MatchParsedMask(const FtnAddress& address, const ParsedAddress& m) {
  // Needed because kBadPart equals kZoneExternal: without this test a mask with an unreadable zone
  // could match an external program's address.
  if (!m.ok()) return false;
  return PartMatches(address.zone, m.address.zone) && PartMatches(address.net, m.address.net) &&
         PartMatches(address.node, m.address.node) && PartMatches(address.point, m.address.point);
}

}  // namespace

bool MatchAddressMask(const ConfigState& config, const FtnAddress& address, std::string_view mask) {
  return MatchParsedMask(address, ParseAddress(config, mask, AddressMode::kMask));
}

bool MatchMaskList(const ConfigState& config, const FtnAddress& address, std::string_view list) {
  MaskListCache& cache = config.maskCache;
  // The default address belongs to the cache key because a mask without a zone is parsed with the
  // default one. The cache is written even though the config is const here.
  if (!cache.valid || cache.text != list || !(cache.defaultAddress == config.defaultAddress)) {
    static const CharSet kBlanks = MakeCharSet(" \t");
    cache.masks.clear();
    std::size_t pos = 0;
    while (pos < list.size()) {
      std::string word = NextWord(list, pos, kBlanks);
      if (word.empty()) continue;
      const bool exclude = word[0] == '!' || word[0] == '~';
      const std::string_view mask = std::string_view(word).substr(exclude ? 1 : 0);
      cache.masks.emplace_back(exclude, ParseAddress(config, mask, AddressMode::kMask));
    }
    cache.text = list;
    cache.defaultAddress = config.defaultAddress;
    cache.valid = true;
  }
  bool result = false;
  for (const auto& [exclude, mask] : cache.masks) {
    if (exclude) {
      result = result && !MatchParsedMask(address, mask);
    } else {
      result = result || MatchParsedMask(address, mask);
    }
  }
  return result;
}

bool LookupAliasName(const ConfigState& config, std::string_view name, FtnAddress& address) {
  // The same trimming, cut and lower-casing as in LoadAliases, or the keys would not meet. A
  // longer name is therefore looked up by its first 16 characters.
  const std::string key = Cut(LowerCase(Trim(name)), kAliasNameMax);
  auto it = config.aliases.byKey.find(Crc32(kCrcStart, key));
  if (it == config.aliases.byKey.end()) return false;
  address = config.aliases.entries[it->second].address;
  return true;
}

// With default 2:5020/1, ".5" grows to "2:/.5", then "2:5020/.5", then "2:5020/1.5"; "100" grows
// to "2:/100", then "2:5020/100".
std::string CompleteAddressWord(const FtnAddress& defaultAddress, std::string_view word) {
  // Built front to back: GCC 12's optimiser misreads inserts at the front
  // of a string as overlapping copies and warns.
  std::string w;
  if (word.find(':') == std::string_view::npos) {
    w = std::to_string(defaultAddress.zone);
    w += ':';
  }
  if (word.find('/') == std::string_view::npos) w += '/';
  w += word;
  if (std::size_t at = w.find(":/"); at != std::string::npos) {
    w.insert(at + 1, std::to_string(defaultAddress.net));
  }
  if (std::size_t at = w.find("/."); at != std::string::npos) {
    w.insert(at + 1, std::to_string(defaultAddress.node));
  }
  return w;
}

namespace {

// No address, or one of the special zones: shown by a catalogue text.
bool ShownByText(const FtnAddress& a) {
  if (a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0) return true;
  return a.zone >= kZoneSysop && a.zone <= kZoneExternal && a.net >= 0 && a.node >= 0 && a.point >= 0;
}

}  // namespace

std::string PlainAddressText(const MessageCatalogue& catalogue, const FtnAddress& a, bool forcePoint) {
  if (a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0) return catalogue.Text(1);
  if (ShownByText(a)) return catalogue.Text(1 - a.zone);  // -1: 2, -2: 3, -3: 4
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                     std::to_string(a.node);
  if (a.point != 0 || forcePoint) {
    text += '.';
    text += std::to_string(a.point);
  }
  return text;
}

std::string WholeAddressText(const AddressNaming& naming, const FtnAddress& a, bool forcePoint,
                             bool useAlias) {
  if (useAlias && !naming.config.settings.aliases4d && !ShownByText(a)) {
    const AliasTable& table = naming.config.aliases;
    auto it = table.byAddress.find(PackAddress(a));
    // The packed key alone is not proof, as zone -1 and zone 65535 share one; comparing the
    // address keeps a name from being shown for another system.
    if (it != table.byAddress.end() && table.entries[it->second].address == a) {
      return table.entries[it->second].name;
    }
  }
  return PlainAddressText(naming.catalogue, a, forcePoint);
}

std::string AddressText(const AddressNaming& naming, const FtnAddress& a, bool forcePoint,
                        bool useAlias) {
  // For display: 2:5020/1042.12345 has 17 characters and would read as point 1234.
  return Cut(WholeAddressText(naming, a, forcePoint, useAlias), kAliasNameMax);
}

uint32_t AddressKey(const MessageCatalogue& catalogue, const FtnAddress& address) {
  // Leaving aliases out keeps the key unchanged when the alias table is edited. For no address and
  // the special zones it depends on the catalogue's wording.
  return Crc32(kCrcStart, PlainAddressText(catalogue, address, false));
}

}  // namespace qorva
