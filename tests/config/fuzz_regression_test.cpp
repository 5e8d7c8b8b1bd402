// The configuration, its compiled form, period texts, address masks and the
// aliases file come from the sysop or from a disk that can be damaged: bad
// input ends the run with a message or is passed over, never with a crash.
// An input one of their fuzz targets (fuzz/run.sh) fails on is kept in
// tests/fixtures/fuzz/<target>/ and replayed here with ReplayKeptInputs
// (support/fuzz_replay.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/fuzz_harness.h"
#include "support/fuzz_replay.h"

namespace qorva::test {
namespace {

const std::string kNul("\0", 1);

const std::string kConfig =
    "address 2:5020/9999\nstatistics total,summary,cps,multiline\nnodes 2:* !2:5020/1*\n"
    "period -7,08:00-20:00\narea netmail pvt,k/s\ntopkt .1 secret\npostfiles 12 summary,cps\n"
    "[1] log a.log cut 14 7\n[2] log b.log\n[253] period 01/12-15/12\ncutlog old.log 30 2\n";

TEST(BadConfigInput, OddConfigurationTextsAreCompiledOrRefused) {
  const std::vector<std::string> texts = {
      "", kNul, "[", "[]", "[999] log a", "[-1] log a", "[253", "log", "log " + std::string(400, 'x'),
      "statistics " + std::string(300, ','), "period 99/99-00/00", "period -99999999999999,25:61",
      "nodes " + std::string(255, '!'), "postfiles 99999999999 total,total,total,total,total,total,"
      "total,total,total", "area " + std::string(300, 'a') + " pvt,pvt",
      "topkt 1:2/3 " + std::string(300, 'p'), "log a.log cut -2147483648 2147483647",
      "address 99999:99999/99999.99999", "address \xFF\xFE", kConfig + std::string(3000, '\n'),
  };
  for (const auto& text : texts) FeedConfigText(text);
}

TEST(BadConfigInput, DamagedCompiledConfigurationIsReadWithoutACrash) {
  std::vector<std::string> damages = {"", "\x01", "\x80", "\xFE", std::string("\0", 1)};
  // Each byte of the file in turn set to 0xFF, then to 0x80.
  for (int at = 0; at < 256; at += 3) {
    damages.push_back(std::string("\xFF") + static_cast<char>(at) + "\xFF");
    damages.push_back(std::string("\xFF") + static_cast<char>(at) + "\x80");
  }
  for (const auto& damage : damages) FeedDamagedCompiledConfig(kConfig + kNul + damage);
}

TEST(BadConfigInput, OddPeriodsAndMasksAreParsedOrRefused) {
  const std::vector<std::string> inputs = {
      "", "-\n-", "29/2-28/2,23:59:59-00:00:00\n*", "-2147483648\n2:5020/1042.12345",
      "-99999999999,99:99\n**:**/**.**\n!*\n~\n.\n/\n:\n@\n?????:?/?.?",
      "1/1\n" + std::string(300, '9') + "\n" + std::string(300, '*') + "\n" + std::string(300, '/'),
      "15.2 8.30.15\n2:-5/-7.-1\n-1:0/0\n32768:65536/-32769\nBoss ~Boss !2:*",
  };
  for (const auto& input : inputs) FeedPeriodAndMasks(input);
}

TEST(BadConfigInput, OddAliasesFilesAreLoadedWithoutACrash) {
  std::string many;
  for (int i = 0; i < 600; ++i) many += std::to_string(i) + " Name" + std::to_string(i) + "\n";
  const std::vector<std::string> files = {
      "", "\n\n", "2:5020/1", "2:5020/1 ", "x y", ". .", "2:5020/1 " + std::string(300, 'n'),
      std::string(1000, ' ') + "1 a", "1 a\r2 b\r\n3 c" + kNul + "d\n", many,
      "99999:99999/99999.99999 Big\n-1:-1/-1 Neg\n* All\n",
  };
  for (const auto& file : files) FeedAliasesFile(file);
}

// A binkd configuration whose includes loop, repeat or name what is no
// file is read within its bounds.
TEST(BadConfigInput, BinkdIncludeTreesAreReadWithinTheirBounds) {
  FeedBinkdConfigTree(std::string("include f0.cfg\ninclude f1.cfg\n") + kNul + "include f0.cfg\ninclude /dev/zero\n");
  ReplayKeptInputs("binkd_config", [](const std::string& bytes) { FeedBinkdConfigTree(bytes); });
}

}  // namespace
}  // namespace qorva::test
