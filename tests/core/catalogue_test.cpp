#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/catalogue.h"
#include "core/crc32.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::TempDir;
using test::WriteFile;

constexpr int64_t kPlenty = 16 * 1024 * 1024;

// A language file: magic, one record per text ("" stands for a 255
// marker), the end record and the check value over all text bytes.
std::string LanguageFile(const std::vector<std::string>& texts) {
  std::string file = "\x1E\x0C";
  uint32_t reg = kCrcStart;
  for (const std::string& t : texts) {
    if (t.empty()) {
      file += '\xFF';
      continue;
    }
    file += static_cast<char>(t.size());
    file += t;
    reg = Crc32(reg, t);
  }
  file += '\0';
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((reg >> shift) & 0xFF);
  return file;
}

struct Loaded {
  bool accepted;
  MessageCatalogue catalogue;
};

Loaded Load(const std::string& bytes, int64_t memory = kPlenty) {
  TempDir dir;
  WriteFile(dir.path() / "QORVA.lng", bytes);
  Loaded r;
  r.accepted = LoadCatalogue(r.catalogue, dir.str() + "QORVA.lng", memory);
  return r;
}

TEST(CatalogueTest, EmptyFileOfMagicEndAndStartValueIsAccepted) {
  Loaded r = Load(std::string("\x1E\x0C\x00\xFF\xFF\xFF\xFF", 7));
  ASSERT_TRUE(r.accepted);
  for (const std::string& e : r.catalogue.entries) EXPECT_EQ(e, "");
}

TEST(CatalogueTest, MarkersShiftNumbersAndLongTextsAreCut) {
  const std::string seventy(70, 'x');
  Loaded r = Load(LanguageFile({"one", "", "three", seventy, "\x80\xA0\xFB"}) + "trailing bytes");
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.catalogue.Text(0), "");
  EXPECT_EQ(r.catalogue.Text(1), "one");
  EXPECT_EQ(r.catalogue.Text(2), "");
  EXPECT_EQ(r.catalogue.Text(3), "three");
  EXPECT_EQ(r.catalogue.Text(4), std::string(64, 'x'));  // the check covered all 70
  EXPECT_EQ(r.catalogue.Text(5), "\x80\xA0\xFB");          // code page 866 bytes kept
  EXPECT_EQ(r.catalogue.Text(300), "");
}

TEST(CatalogueTest, RecordsBeyondEntry255AreCheckedButNotStored) {
  std::vector<std::string> texts(260, "t");
  texts[254] = "last";
  texts[255] = "extra";
  Loaded r = Load(LanguageFile(texts));
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.catalogue.Text(255), "last");
}

// The file is read only up to the largest size its format allows: the
// largest real file is accepted, a valid file followed by 1.5 GB of zeros
// (sparse, so the test is quick) is refused without being read through.
TEST(CatalogueTest, FilesLargerThanTheFormatAllowsAreRefusedUnread) {
  const std::string largest = LanguageFile(std::vector<std::string>(255, std::string(254, 'x')));
  EXPECT_TRUE(Load(largest).accepted);
  TempDir dir;
  const std::string path = dir.str() + "QORVA.lng";
  WriteFile(dir.path() / "QORVA.lng", LanguageFile({"one", "two"}));
  std::filesystem::resize_file(path, 1536LL * 1024 * 1024);
  MessageCatalogue catalogue;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadCatalogue(catalogue, path, int64_t{1} << 40));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CatalogueTest, DamagedFilesAreRefusedAndLeaveNothing) {
  const std::string good = LanguageFile({"alpha", "beta"});
  std::string flipped = good;
  flipped[4] ^= 0x01;  // one text byte changed
  std::string badMagic = good;
  badMagic[0] = 0x1F;
  struct Case {
    const char* what;
    std::string bytes;
    int64_t memory;
  } cases[] = {
      {"empty file", "", kPlenty},
      {"one byte", "\x1E", kPlenty},
      {"wrong magic", badMagic, kPlenty},
      {"text byte changed", flipped, kPlenty},
      {"no end record", good.substr(0, good.size() - 5), kPlenty},
      {"cut inside a text", good.substr(0, 5), kPlenty},
      {"short check value", good.substr(0, good.size() - 1), kPlenty},
      {"larger than free memory", good, static_cast<int64_t>(good.size())},
  };
  for (const Case& c : cases) {
    Loaded r = Load(c.bytes, c.memory);
    EXPECT_FALSE(r.accepted) << c.what;
    EXPECT_EQ(r.catalogue.Text(1), "") << c.what;
  }
  MessageCatalogue catalogue;
  EXPECT_FALSE(LoadCatalogue(catalogue, "/nonexistent/QORVA.lng", kPlenty));
}

// The shipped language files load, and every entry the program uses has a
// text.
TEST(CatalogueTest, ShippedLanguagesCoverEveryEntryInUse) {
  const int inUse[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  13,  41,  75,  76,  77,
                       78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  100, 101,
                       102, 103, 104, 106, 109, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
                       127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141,
                       142, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157,
                       158, 159, 160};
  for (const char* file : {"/QORVA.lng", "/lang/russian/QORVA.lng"}) {
    MessageCatalogue catalogue;
    ASSERT_TRUE(LoadCatalogue(catalogue, std::string(QORVA_BINARY_DIR) + file, kPlenty)) << file;
    for (int entry : inUse) EXPECT_FALSE(catalogue.Text(entry).empty()) << file << " entry " << entry;
    EXPECT_EQ(catalogue.Text(76).size(), 4u) << file;  // the filelist CPS column is 4 wide
    for (int entry = 81; entry <= 88; ++entry)
      EXPECT_LE(catalogue.Text(entry).size(), 10u) << file << " label " << entry;
  }
}

}  // namespace
}  // namespace qorva
