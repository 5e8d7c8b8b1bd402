#pragma once
// FidoNet addresses (zone:net/node.point), address masks with wildcard
// parts, mask lists, the alias table and the text forms addresses are shown
// in.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qorva {

struct ConfigState;
struct MessageCatalogue;

// What showing an address takes: the texts of the special addresses and
// the alias table of the section's settings.
struct AddressNaming {
  const MessageCatalogue& catalogue;
  const ConfigState& config;
};

// Four parts, each 0 to 65535 in a real address (kept in 32 bits, so that
// the marks below stay apart from every real value). All zero: no address
// known. Zone -1, -2, -3 with the other parts not negative: an external
// program run, a human caller, the sysop's own terminal session.
struct FtnAddress {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

inline constexpr int32_t kZoneExternal = -1;
inline constexpr int32_t kZoneHuman = -2;
inline constexpr int32_t kZoneSysop = -3;

// The largest value of an address part.
inline constexpr int32_t kMaxAddressPart = 65535;

// A mask has the same four parts; a part is a number (matched exactly) or
// one of the wildcard codes below. -1 marks a part that did not parse.
using AddressMask = FtnAddress;
inline constexpr int32_t kWildAny = -kMaxAddressPart;  // "*", "**", ...: any value
inline constexpr int32_t kWildDigits1 = -9;   // "?": at most 9
inline constexpr int32_t kWildDigits2 = -99;  // "??": at most 99
inline constexpr int32_t kWildDigits3 = -999;   // "???"
inline constexpr int32_t kWildDigits4 = -9999;  // "????"
inline constexpr int32_t kBadPart = -1;

enum class AddressMode { kPlain, kMask };

// Flag bits of ParseAddress: bit 7 zone, 6 net, 5 node, 4 point (plain mode:
// part below 0; mask mode: part equal to -1). 1 alone: an alias name that
// is not in the table.
inline constexpr uint8_t kFlagZone = 0x80;
inline constexpr uint8_t kFlagNet = 0x40;
inline constexpr uint8_t kFlagNode = 0x20;
inline constexpr uint8_t kFlagPoint = 0x10;
inline constexpr uint8_t kFlagUnknownAlias = 0x01;

struct ParsedAddress {
  FtnAddress address;
  uint8_t flags = 0;  // 0: success
  bool ok() const { return flags == 0; }
};

// Parses an address or mask. Missing zone and point come from the default
// address (zone) and 0 (point); a text that does not start with a digit,
// "?" or "*" is looked up as an alias name. A domain after "@" is ignored.
ParsedAddress ParseAddress(const ConfigState& config, std::string_view text, AddressMode mode);

// True when the address matches the single mask text.
bool MatchAddressMask(const ConfigState& config, const FtnAddress& address, std::string_view mask);

// Masks separated by blanks or tabs, evaluated in order: a plain mask
// includes what it matches, a mask starting with "!" or "~" removes what it
// matches from what the words before it included.
bool MatchMaskList(const ConfigState& config, const FtnAddress& address, std::string_view list);

// Alias table: names for addresses, from the file named by `aliases`.
inline constexpr std::size_t kMaxAliases = 500;
inline constexpr std::size_t kAliasNameMax = 16;

struct AliasEntry {
  uint32_t key = 0;      // Crc32 of the lower-cased name
  std::string name;      // as written, at most 16 characters
  FtnAddress address;
};

struct AliasTable {
  std::vector<AliasEntry> entries;  // file order, at most kMaxAliases
  // Indexes to the first entry of a key and of an address (PackAddress).
  std::unordered_map<uint32_t, std::size_t> byKey;
  std::unordered_map<uint64_t, std::size_t> byAddress;
};

// The four parts in one number (for indexes): each part's low 16 bits, so
// that a special zone shares its key with a real one; an index built on it
// compares the addresses themselves.
uint64_t PackAddress(const FtnAddress& address);

// Finds the address of an alias name (blanks at both ends ignored, ASCII
// case ignored). Returns false when the name is unknown.
bool LookupAliasName(const ConfigState& config, std::string_view name, FtnAddress& address);

// Completes a shortened address word from the default address: "100" is
// default zone:net/100, ".5" is default zone:net/node.5, "2:/3" gets the
// default net, "2:5/.1" the default node.
std::string CompleteAddressWord(const FtnAddress& defaultAddress, std::string_view word);

// The text an address is shown as (at most 16 characters): catalogue entries
// 1 to 4 for no address and the special zones, the alias name when useAlias
// is set and `aliases` has no `4d`, else zone:net/node with ".point" when
// the point is not 0 or forcePoint is set.
std::string AddressText(const AddressNaming& naming, const FtnAddress& address, bool forcePoint,
                        bool useAlias);

// The same text whole, without the cut to 16 characters: "2:5020/1042.12345"
// stays that address. For posting addresses and work-file keys, where a cut
// text would name another system.
std::string WholeAddressText(const AddressNaming& naming, const FtnAddress& address, bool forcePoint,
                             bool useAlias);

// The address without an alias: catalogue entries 1 to 4 for no address
// and the special zones, else zone:net/node with ".point" when the point is
// not 0 or forcePoint is set. Never cut.
std::string PlainAddressText(const MessageCatalogue& catalogue, const FtnAddress& address, bool forcePoint);

// Crc32 of PlainAddressText(address, false), the same as
// WholeAddressText(address, false, false): names per-node work files, one
// for each address.
uint32_t AddressKey(const MessageCatalogue& catalogue, const FtnAddress& address);

}  // namespace qorva
