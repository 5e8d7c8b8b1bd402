/*
 * Checks the path from address text to numbers and back. ParseAddress turns text into four numeric
 * parts plus flags for what failed; the mask functions build on such parsing, and AddressText,
 * WholeAddressText and AddressKey turn the parts into shown text or a key. Most tests fill the
 * config by hand, while the AliasTest fixture points the settings at a file in a temporary
 * directory and lets LoadAliases read it. An alias loaded there must then work in display, lookup,
 * parsing and mask lists alike.
 */
#include "config/address.h"

#include <gtest/gtest.h>

#include "app/run_context.h"
#include "config/aliases.h"
#include "core/crc32.h"
#include "logs/records.h"
#include "support/test_support.h"

namespace qorva::test {
namespace {

constexpr auto kPlain = AddressMode::kPlain;
constexpr auto kMask = AddressMode::kMask;

// Expected outcome of one parse. A bad part sets its own flag and leaves the good parts readable:
// 2:65536/1 gives kBadPart for the net, yet node 1 and point 0 stand.
struct ParseCase {
  const char* text;
  AddressMode mode;
  FtnAddress address;
  uint8_t flags;
};

TEST(AddressTest, ParsesPlainAddressesAndMasks) {
  const ParseCase cases[] = {
      {"9999/77", kPlain, {2, 9999, 77, 0}, 0},
      {"  1:23/45.6", kPlain, {1, 23, 45, 6}, 0},
      {"2:9999/77.3@fidonet", kPlain, {2, 9999, 77, 3}, 0},
      {"2:5020/1@fidonet.org", kPlain, {2, 5020, 1, 0}, 0},  // domain dropped before the point
      {"2:*/1", kPlain, {2, kWildAny, 1, 0}, kFlagNet},     // wildcards fail in plain mode
      {"2:5020", kPlain, {2, kBadPart, kBadPart, kBadPart}, kFlagNet | kFlagNode | kFlagPoint},
      {"2:65536/1", kPlain, {2, kBadPart, 1, 0}, kFlagNet},  // beyond 16 bits
      {"2:99999999999/1", kPlain, {2, kBadPart, 1, 0}, kFlagNet},
      {"2:5020/1 ", kPlain, {2, 5020, kBadPart, 0}, kFlagNode},  // no blanks inside
      {"2:5020/+1", kPlain, {2, 5020, kBadPart, 0}, kFlagNode},
      {"2:???\?/*", kMask, {2, kWildDigits4, kWildAny, 0}, 0},
      {"*:***/?.??", kMask, {kWildAny, kWildAny, kWildDigits1, kWildDigits2}, 0},
      {"2:99?\?/*", kMask, {2, kBadPart, kWildAny, 0}, kFlagNet},  // mixed: not a wildcard
      {"2:????\?/1", kMask, {2, kBadPart, 1, 0}, kFlagNet},
      {"2:*?/1", kMask, {2, kBadPart, 1, 0}, kFlagNet},
      {"nobody", kPlain, {0, 0, 0, 0}, kFlagUnknownAlias},
      {"", kMask, {0, 0, 0, 0}, kFlagUnknownAlias},
  };
  // No aliases are defined, so text such as "nobody" has no name to fall back on and must return
  // kFlagUnknownAlias.
  ConfigState config;
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedAddress parsed = ParseAddress(config, c.text, c.mode);
    EXPECT_EQ(parsed.flags, c.flags);
    // With an unknown alias just the flag is checked; the address in such a table row is a filler.
    if (c.flags != kFlagUnknownAlias) {
      EXPECT_EQ(parsed.address, c.address);
    }
  }
}

// Every part holds 0 to 65535: parsed, matched by "*", ordered, shown and
// kept whole through the work files.
TEST(AddressTest, EveryPartHoldsTheWholeSixteenBitRange) {
  struct Case {
    const char* text;
    FtnAddress address;
  } cases[] = {
      {"2:5020/2.40000", {2, 5020, 2, 40000}},
      {"2:46000/1", {2, 46000, 1, 0}},
      {"2:5020/32768", {2, 5020, 32768, 0}},
      {"40000:1/1", {40000, 1, 1, 0}},
      {"2:65535/1", {2, 65535, 1, 0}},
      {"65535:65535/65535.65535@fidonet", {65535, 65535, 65535, 65535}},
  };
  TestContext tc;
  RunContext& ctx = tc.ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedAddress parsed = ParseAddress(ctx.config, c.text, kPlain);
    EXPECT_EQ(parsed.flags, 0);
    EXPECT_EQ(parsed.address, c.address);
    EXPECT_TRUE(MatchMaskList(ctx.config, parsed.address, "*:*/*.*"));
    // Drops the domain to get the expected text and the mask below; without an @, find returns
    // npos and substr keeps the whole string.
    const std::string whole = std::string(c.text).substr(0, std::string(c.text).find('@'));
    // The exclusion names the same address, so a mask part that lost its upper bit would no longer
    // cancel the match.
    EXPECT_FALSE(MatchMaskList(ctx.config, parsed.address, "*:*/*.* !" + whole));
    EXPECT_EQ(WholeAddressText(ctx, parsed.address, false, false), whole);
  }
  // Net 40000 has five digits and so falls outside the four-digit wildcard.
  EXPECT_FALSE(MatchAddressMask(ctx.config, {2, 40000, 1, 0}, "2:???\?/*"));
  EXPECT_TRUE(MatchAddressMask(ctx.config, {2, 40000, 1, 0}, "2:40000/*"));
  // The special zones sort before every real zone, zone 65535 after all.
  EXPECT_LT(CompareAddresses({kZoneSysop, 0, 0, 0}, {0, 0, 0, 0}), 0);
  // Guards against signed 16-bit comparison, where 32768 would become -32768 and sort first.
  EXPECT_LT(CompareAddresses({2, 32767, 1, 0}, {2, 32768, 1, 0}), 0);
  // The zone decides before the net: 65534 comes first even though its net is 65535 against 0.
  EXPECT_LT(CompareAddresses({65534, 65535, 1, 0}, {65535, 0, 0, 0}), 0);
}

TEST(AddressTest, MatchesMasksAndOrderedMaskLists) {
  struct Case {
    const char* list;
    FtnAddress address;
    bool match;
  };
  const Case cases[] = {
      {"2:???\?/*", {2, 9999, 1, 0}, true},
      {"2:???\?/*", {2, 10000, 1, 0}, false},
      {"2:???\?/*", {2, 9999, 1, 1}, false},  // no point given: point 0 only
      {"2:9999/*", {2, 9999, 5, 3}, false},
      {"2:9999/*.*", {2, 9999, 5, 3}, true},
      {"2:99?\?/*", {2, 9912, 1, 0}, false},
      {"2:50?0/*", {2, 5020, 1, 0}, false},
      {"*:*/*.*", {-2, 0, 0, 0}, true},
      {"*:*/*.* !2:9999/100", {2, 9999, 100, 0}, false},
      {"*:*/*.* !2:9999/100", {2, 9999, 101, 0}, true},
      {"!2:9999/100 *:*/*.*", {2, 9999, 100, 0}, true},
      {"*:*/*.* ~2:9999/100\t2:9999/100", {2, 9999, 100, 0}, true},
      {"!2:9999/100 !2:9999/101", {1, 1, 1, 0}, false},
      {"2:9999/* bad:mask 2:5020/*", {2, 5020, 7, 0}, true},
      {"", {2, 5020, 7, 0}, false},
  };
  ConfigState config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(MatchMaskList(config, c.address, c.list), c.match);
  }
}

TEST(AddressTest, AddressTextShowsSpecialKindsNumbersAndAliases) {
  TestContext tc;
  RunContext& ctx = tc.ctx;
  // Zones 0, -1, -2 and -3 take their text from entries 1 to 4, that is, entry 1 minus the zone.
  for (int i = 1; i <= 4; ++i) ctx.catalogue.entries[static_cast<std::size_t>(i)] = "kind" + std::to_string(i);
  ctx.config.aliases.entries.push_back({0, "Hub", {2, 5020, 1, 0}});
  // LoadAliases does not run here, so the index by address has to be filled along with the entry
  // list.
  ctx.config.aliases.byAddress.emplace(PackAddress({2, 5020, 1, 0}), 0);
  struct Case {
    FtnAddress address;
    bool forcePoint;
    bool useAlias;
    const char* text;
  };
  // Shown text stops at 16 characters, hence 32767:32767/3276. For zone -1 a nonzero net switches
  // from the kind's text to plain numbers.
  const Case cases[] = {
      {{0, 0, 0, 0}, true, true, "kind1"},
      {{-1, 0, 0, 0}, false, false, "kind2"},
      {{-2, 5, 6, 7}, false, false, "kind3"},
      {{-3, 0, 0, 0}, false, false, "kind4"},
      {{-1, -1, 0, 0}, false, false, "-1:-1/0"},
      {{1, 23, 45, 0}, false, false, "1:23/45"},
      {{1, 23, 45, 0}, true, false, "1:23/45.0"},
      {{1, 23, 45, 6}, false, false, "1:23/45.6"},
      {{32767, 32767, 32767, 32767}, false, false, "32767:32767/3276"},
      {{2, 5020, 1, 0}, false, true, "Hub"},
      {{2, 5020, 1, 0}, false, false, "2:5020/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AddressText(ctx, c.address, c.forcePoint, c.useAlias), c.text);
  }
  // With this setting on, the address that gave "Hub" above is shown in numbers even though an
  // alias is asked for.
  ctx.config.settings.aliases4d = true;
  EXPECT_EQ(AddressText(ctx, {2, 5020, 1, 0}, false, true), "2:5020/1");
  // The key is the CRC of the text without a forced ".0"; changing that form would change the
  // keys.
  EXPECT_EQ(AddressKey(ctx.catalogue, {1, 23, 45, 0}), Crc32(kCrcStart, "1:23/45"));
  // Points of five digits pass 16 characters: the shown text is cut, the
  // whole text and the work-file key still tell the two systems apart.
  const FtnAddress first{2, 5020, 1042, 12345}, second{2, 5020, 1042, 12346};
  // Both texts have 17 characters and are cut to 2:5020/1042.1234.
  EXPECT_EQ(AddressText(ctx, first, false, false), AddressText(ctx, second, false, false));
  EXPECT_EQ(WholeAddressText(ctx, first, false, false), "2:5020/1042.12345");
  EXPECT_NE(AddressKey(ctx.catalogue, first), AddressKey(ctx.catalogue, second));
}

TEST(AddressTest, CompletesShortenedAliasAddresses) {
  // Missing parts come from this address one by one, so 3:/1 takes net 9999 even though its zone
  // differs. A bare number is a node, and a leading dot starts a point.
  const FtnAddress def{2, 9999, 77, 0};
  EXPECT_EQ(CompleteAddressWord(def, "100"), "2:9999/100");
  EXPECT_EQ(CompleteAddressWord(def, ".5"), "2:9999/77.5");
  EXPECT_EQ(CompleteAddressWord(def, "3:/1"), "3:9999/1");
  EXPECT_EQ(CompleteAddressWord(def, "3:50/.1"), "3:50/77.1");
  EXPECT_EQ(CompleteAddressWord(def, "1:2/3.4"), "1:2/3.4");
}

class AliasTest : public ::testing::Test {
 protected:
  AliasTest() {
    // The warning text LoadAliases prints when it cannot read the file; the last test searches the
    // output for it.
    ctx.catalogue.entries[134] = "no aliases";
    ctx.config.defaultAddress = {2, 9999, 77, 0};
    // Sets the path alone; a test that wants aliases must write the file before calling
    // LoadAliases.
    ctx.config.settings.aliases = dir.str() + "aliases.txt";
  }
  TempDir dir;
  TestContext tc;
  RunContext& ctx = tc.ctx;
};

TEST_F(AliasTest, LoadsNamesCompletesAddressesAndLooksUp) {
  WriteFile(dir.path() / "aliases.txt",
            "; my systems\r\n"
            ".1   My Point  \r\n"
            "100\tHub ; not a comment\n"
            "\n"
            "   ;indented comment\n"
            "1:2/3 A name far longer than sixteen\r"
            "1:2/4\n"
            "2:9999/101 Backup\n");
  // Before loading, BACKUP names nothing and the list fails. The same list is tried again after
  // loading, so the change in result comes from the alias.
  EXPECT_FALSE(MatchMaskList(ctx.config, {2, 9999, 101, 0}, "!1:*/* BACKUP"));
  LoadAliases(ctx);
  // The entries are .1, 100, 1:2/3 and 2:9999/101; 1:2/4 has no name and adds none.
  ASSERT_EQ(ctx.config.aliases.entries.size(), 4u);
  EXPECT_EQ(AddressText(ctx, {2, 9999, 77, 1}, false, true), "My Point");
  // The first entry of an address gives its name.
  EXPECT_EQ(AddressText(ctx, {2, 9999, 100, 0}, false, true), "Hub ; not a comm");
  EXPECT_EQ(AddressText(ctx, {1, 2, 3, 0}, false, true), "A name far longe");

  FtnAddress found;
  // Lookup ignores case and the blanks around the name.
  ASSERT_TRUE(LookupAliasName(ctx.config, "  MY POINT ", found));
  EXPECT_EQ(found, (FtnAddress{2, 9999, 77, 1}));
  // The name sought is cut to 16 characters like the stored one, so names that differ only after
  // that point are the same alias.
  ASSERT_TRUE(LookupAliasName(ctx.config, "A name far longer than you think", found));
  EXPECT_EQ(found, (FtnAddress{1, 2, 3, 0}));
  EXPECT_FALSE(LookupAliasName(ctx.config, "nobody", found));
  // An alias may stand where an address or a mask is expected.
  EXPECT_TRUE(MatchMaskList(ctx.config, {2, 9999, 101, 0}, "!1:*/* BACKUP"));
  EXPECT_EQ(ParseAddress(ctx.config, "my point", AddressMode::kPlain).address,
            (FtnAddress{2, 9999, 77, 1}));
}

TEST_F(AliasTest, KeepsAtMostFiveHundredEntries) {
  std::string text;
  for (int i = 1; i <= 510; ++i) text += std::to_string(i) + " node" + std::to_string(i) + "\n";
  WriteFile(dir.path() / "aliases.txt", text);
  LoadAliases(ctx);
  EXPECT_EQ(ctx.config.aliases.entries.size(), kMaxAliases);
  FtnAddress found;
  // The first 500 lines of the file are kept and the rest dropped.
  EXPECT_TRUE(LookupAliasName(ctx.config, "node500", found));
  EXPECT_FALSE(LookupAliasName(ctx.config, "node501", found));
}

TEST_F(AliasTest, MissingFileWarnsAndLeavesNoAliases) {
  // A leftover entry shows that a failed load still empties the list.
  ctx.config.aliases.entries.push_back({1, "old", {1, 1, 1, 0}});
  LoadAliases(ctx);
  EXPECT_TRUE(ctx.config.aliases.entries.empty());
  EXPECT_NE(tc.Output().find("[?] no aliases"), std::string::npos);

  // A directory by that name is reported the same way.
  std::filesystem::create_directory(dir.path() / "aliases.txt");
  // The search below starts here, since the first warning is still in the output and would
  // otherwise satisfy it.
  const std::size_t before = tc.Output().size();
  LoadAliases(ctx);
  EXPECT_NE(tc.Output().find("[?] no aliases", before), std::string::npos);
}

}  // namespace
}  // namespace qorva::test
