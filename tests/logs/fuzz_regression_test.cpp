// Logs written by other programs may be truncated, interleaved, corrupted or
// binary, and T-Mail's language file may be any file. The scan must read
// them to the end without a crash, a hang or a read outside a buffer.
// An input one of their fuzz targets (fuzz/run.sh) fails on is kept in
// tests/fixtures/fuzz/<target>/ and replayed here with ReplayKeptInputs
// (support/fuzz_replay.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/fuzz_harness.h"
#include "support/fuzz_replay.h"

namespace qorva::test {
namespace {

TEST(BadLogInput, DamagedBinkdAndThirdMailerLinesAreReadToTheEnd) {
  const std::string nul("\0", 1);
  const std::vector<std::string> logs = {
      "+ 16 Dec 04:55:28 [\n+ 16 Dec 04:55:28 [1\n+ 16 Dec 04:55:28 []\n",
      "+ 16 Dec 04:55:28 [1] done (\n+ 16 Dec 04:55:28 [2] done (to\n"
      "+ 16 Dec 04:55:28 [3] done (from 2:5020/1, failed, S/R: 1/1 (\n",
      "+ 16 Dec 04:55:28 [1] call to 2:5020/1\n"
      "+ 16 Dec 04:55:29 [1] done (to 2:5020/1, OK, S/R: 1/1 (99999999999999999999/-5 bytes))\n",
      "+ 16 Dec 04:55:28 [99999999999999999999] call to 1:2:3:4:5/6.7.8@x\n"
      "+ 16 Dec 04:55:28 [-1] session closed, quitting...\n",
      "+ 99 Xyz 99:99:99 [1] sent: (\n+ 16 Dec 04:55:28 [1] sent:\n"
      "+ 16 Dec 04:55:28 [1] rcvd: a (1, -3.00 CPS, )\n+ 16 Dec 04:55:28 [1] rcvd: (,\n"
      "+ 16 Dec 04:55:28 [1] done (?, OK, S/R: 0/0 (0/0 bytes))\n",
      "+ 16 Dec 04:55:28 [1] incoming from \n+ 16 Dec 04:55:28 [2] session with \n"
      "+ 16 Dec 04:55:28 [3] incoming session with \n+ 16 Dec 04:55:28 [4] incoming session with []\n"
      "+ 16 Dec 04:55:28 [1] got signal #15.\n",
      "+ 16 Dec 04:55:28 [1] VER " + std::string(300, 'v') + "\n+ 16 Dec 04:55:28 [1] addr: " +
          std::string(300, '9') + "\n+ 16 Dec 04:55:28 [1] session closed, quitting...\n",
      "+ 16 Dec 04:55:28 [1] call to" + nul + "2:5020/1\n+ 16 Dec" + nul + "04:55:29 [1] connected\n" +
          nul + nul + nul + "\n+ 16 Dec 04:55:30 [1] done (to 2:5020/1" + nul + ", OK)\n",
      // Time running backwards inside one process.
      "+ 16 Dec 10:00:00 [1] call to 2:5020/1\n+ 16 Dec 09:00:00 [1] connected\n"
      "+ 15 Dec 23:59:59 [1] done (to 2:5020/1, OK, S/R: 0/0 (5/5 bytes))\n",
      "+ 16 Dec 04:55:28 GPM  \n+ 16 Dec 04:55:28 GPM  HYD\n> 16 Dec 04:55:28 GPM  9\n"
      "  16 Dec 04:55:28 GPM  Calling\n  16 Dec 04:55:28 GPM  Calling ]:\n"
      "  16 Dec 04:55:28 GPM  Remote software:\n  16 Dec 04:55:28 GPM  Remote address\n"
      "- 16 Dec 04:55:28 GPM  ZMO16 R    , , cancelled at :\n= 16 Dec 04:55:28 GPM  CONNECT\n",
      std::string(5000, '[') + "\n" + std::string(5000, 'G') + "PM\n",
  };
  for (const auto& log : logs) {
    ScanLogBytes(log);
    // The same bytes with CR line ends and without any line end.
    std::string cr = log;
    for (char& c : cr) c = c == '\n' ? '\r' : c;
    ScanLogBytes(cr);
    ScanLogBytes(log.substr(0, log.size() - 1));
  }
}

// Empty texts, texts that are only a format item or only blanks, and texts
// longer than a line: the patterns made from them still recognize a log.
TEST(BadTmailLanguage, AnyLanguageFileStillLetsTheLogsBeRead) {
  const std::string nul("\0", 1);
  std::string blanks;
  for (int i = 0; i < 700; ++i) blanks += (i % 2 ? "%s" : " ") + nul;
  const std::vector<std::string> files = {
      "", "x", nul, std::string(2000, '\0'), blanks, std::string(5000, 'a'),
      std::string(100, '%') + nul + "%" + nul + "% %" + nul + std::string(300, ' ') + nul,
  };
  for (const auto& file : files) FeedTmailLanguage(file);
}

// Rotated members of any name and gzip streams cut short or garbled are
// read up to their damage or left out, never with a crash.
TEST(BadLogInput, RotatedMembersOfAnyNameAndStreamAreReadOrLeftOut) {
  const std::string nul("\0", 1);
  FeedRotatedFamily("binkd.9999999999\nbinkd-99999999999999\nbinkd.\nbinkd.1\n" + nul + "\x1f\x8b\x08");
  ReplayKeptInputs("rotated_log", [](const std::string& bytes) { FeedRotatedFamily(bytes); });
}

}  // namespace
}  // namespace qorva::test
