// The logs that binkd 1.1a wrote in real sessions between test nodes (see
// SAMPLE-NOTES.md beside them) must come out as their ground truth says:
// each session once, in the order of its end line, with remote address,
// direction, bytes each way, files, password state and failure. The LF and
// the CR LF copies are read, and the LF copies cut down to what binkd writes
// at loglevel 3 (no "connected", "BEGIN", "session closed") and 2 (neither
// "incoming from" nor the remote's "VER" and "addr:" lines).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "logs/paged_store.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

struct ExpectedFile {
  std::string name;  // the name the log shows, without its directory
  int32_t size;
};

struct ExpectedSession {
  std::string log;
  std::string id;
  std::string remote;
  bool incoming;
  bool isProtected;
  bool badPassword;
  bool failed;
  bool connected;  // the session got as far as a binkp connection
  int32_t sent;
  int32_t received;
  std::vector<ExpectedFile> filesSent;
  std::vector<ExpectedFile> filesReceived;
  std::string firstLine;
  std::string lastLine;
};

// Transcribed from ground-truth.json: sessions of each log in the order of
// their end lines ("end_order"). badPassword holds for the password problems
// that binkd reports as a wrong or unexpected password, not for the calling
// side's "remote set UNSECURE session" warning nor for an unexpected password
// digest, with which binkd goes on unprotected.
const std::vector<ExpectedSession>& Truth() {
  static const std::vector<ExpectedSession> truth = {
    {"hub", "S01", "2:5020/201", true, true, false, false, true, 2138, 4200,
     {{"139c00c9.hut", 260}, {"0000ff37.th1", 678}, {"welcome.txt", 1200}},
     {{"c1b7aefa.pkt", 260}, {"0000fe01.mo0", 604}, {"nodediff.a12", 3072}, {"fe120001.tic", 264}},
     "16/12 04:55:28", "16/12 04:55:28"},
    {"hub", "S02", "2:5020/202", true, false, false, false, true, 0, 0,
     {},
     {},
     "16/12 04:55:29", "16/12 04:55:29"},
    {"hub", "S03", "2:5020/203", true, false, true, true, true, 0, 0,
     {},
     {},
     "16/12 04:55:31", "16/12 04:55:31"},
    {"hub", "S04", "2:5020/203", true, false, true, true, true, 0, 0,
     {},
     {},
     "16/12 04:55:33", "16/12 04:55:33"},
    {"hub", "S05", "2:5020/202", false, false, false, false, true, 1530, 260,
     {{"hello202.txt", 1530}},
     {{"75017e7a.pkt", 260}},
     "16/12 04:55:36", "16/12 04:55:36"},
    {"hub", "S06", "2:5020/100.1", true, true, false, false, true, 826, 266,
     {{"0000ff9b.su0", 826}},
     {{"8819ef44.pkt", 266}},
     "16/12 04:55:39", "16/12 04:55:39"},
    {"hub", "S07", "2:5020/204", true, false, false, false, true, 0, 260,
     {},
     {{"bc3d94c9.pkt", 260}},
     "16/12 04:55:40", "16/12 04:55:40"},
    {"hub", "S08", "2:5020/204", true, false, true, false, true, 0, 2500,
     {},
     {{"0000fe04.fr0", 2500}},
     "16/12 04:55:42", "16/12 04:55:42"},
    {"hub", "C3", "2:5020/203", true, true, false, false, true, 110715, 130261,
     {{"0000ff35.we1", 715}, {"0000ff35.tu1", 110000}},
     {{"6dfd2b7a.pkt", 261}, {"0000fe03.tu0", 130000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"hub", "C2", "2:5020/202", true, false, false, false, true, 100000, 140000,
     {{"files202.zip", 100000}},
     {{"upload.zip", 140000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"hub", "C1", "2:5020/201", true, true, false, false, true, 120264, 150000,
     {{"139c00c9.hut", 264}, {"0000ff37.tu1", 120000}},
     {{"0000fe01.tu0", 150000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"n201", "S01", "2:5020/100", false, true, false, false, true, 4200, 2138,
     {{"139c0064.out", 260}, {"0000fe01.mo0", 604}, {"nodediff.a12", 3072}, {"fe120001.tic", 264}},
     {{"98f70d65.pkt", 260}, {"0000ff37.th1", 678}, {"welcome.txt", 1200}},
     "16/12 04:55:28", "16/12 04:55:28"},
    {"n201", "S09", "2:5020/299", false, false, false, true, false, 0, 0,
     {},
     {},
     "16/12 04:55:44", "16/12 04:55:44"},
    {"n201", "S10", "2:5020/298", false, false, false, true, false, 0, 0,
     {},
     {},
     "16/12 04:55:45", "16/12 04:55:45"},
    {"n201", "C1", "2:5020/100", false, true, false, false, true, 150000, 120264,
     {{"0000fe01.tu0", 150000}},
     {{"93b679f1.pkt", 264}, {"0000ff37.tu1", 120000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"n202", "S02", "2:5020/100", false, false, false, false, true, 0, 0,
     {},
     {},
     "16/12 04:55:29", "16/12 04:55:29"},
    {"n202", "S05", "2:5020/100", true, false, false, false, true, 260, 1530,
     {{"139c0064.hut", 260}},
     {{"hello202.txt", 1530}},
     "16/12 04:55:36", "16/12 04:55:36"},
    {"n202", "C2", "2:5020/100", false, false, false, false, true, 140000, 100000,
     {{"upload.zip", 140000}},
     {{"files202.zip", 100000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"n203", "S03", "2:5020/100", false, false, true, true, true, 0, 0,
     {},
     {},
     "16/12 04:55:31", "16/12 04:55:31"},
    {"n203", "S04", "2:5020/100", false, false, true, true, true, 0, 0,
     {},
     {},
     "16/12 04:55:33", "16/12 04:55:33"},
    {"n203", "C3", "2:5020/100", false, true, false, false, true, 130261, 110715,
     {{"139c0064.out", 261}, {"0000fe03.tu0", 130000}},
     {{"0000ff35.we1", 715}, {"0000ff35.tu1", 110000}},
     "16/12 04:55:47", "16/12 04:55:50"},
    {"point", "S06", "2:5020/100", false, true, false, false, true, 266, 826,
     {{"139c0064.out", 266}},
     {{"0000ff9b.su0", 826}},
     "16/12 04:55:39", "16/12 04:55:39"},
    {"n204", "S07", "2:5020/100", false, true, false, false, true, 260, 0,
     {{"139c0064.out", 260}},
     {},
     "16/12 04:55:40", "16/12 04:55:40"},
    {"n204", "S08", "2:5020/100", false, true, false, false, true, 2500, 0,
     {{"0000fe04.fr0", 2500}},
     {},
     "16/12 04:55:42", "16/12 04:55:42"},
  };
  return truth;
}

std::string AddressString(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                     std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

using FileKey = std::tuple<std::string, int32_t, int>;  // name, size, inbound

// The lines binkd writes at the given loglevel: the mark in column 1 gives
// each line's level ("!" 0, "?" 1, "+" 2, "-" 3, blank 4).
std::string AtLogLevel(const std::string& log, int level) {
  static const std::string kMarks = "!?+- ";
  std::string out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    end = end == std::string::npos ? log.size() : end + 1;
    std::string line = log.substr(start, end - start);
    std::size_t mark = line.size() > 1 ? kMarks.find(line[0]) : 0;
    if (mark != std::string::npos && static_cast<int>(mark) <= level) out += line;
    start = end;
  }
  return out;
}

class BinkdSamples : public testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(BinkdSamples, EverySessionComesOutAsTheGroundTruthSays) {
  const auto& [log, variant] = GetParam();
  LogsFixture fx(/*fileList=*/true);
  fx.ctx().config.settings.statistics.sysop = true;
  fx.ctx().config.settings.statistics.mailer = true;
  std::string dir = std::string(QORVA_SHARED_DIR) + "/samples/binkd/";
  std::string bytes = ReadFile(dir + (variant == "crlf" ? "crlf/" : "") + log + ".log");
  if (variant == "level3") bytes = AtLogLevel(bytes, 3);
  if (variant == "level2") bytes = AtLogLevel(bytes, 2);
  fx.WriteLog(bytes);
  const ScanOutcome outcome = ScanLog(fx.ctx());

  std::vector<ExpectedSession> expected;
  for (const auto& s : Truth()) {
    if (s.log == log) expected.push_back(s);
  }
  std::vector<SessionRecord> stored = fx.Stored();
  ASSERT_EQ(stored.size(), expected.size());

  std::map<std::string, FtnAddress> remotes;
  std::map<std::string, std::vector<FileKey>> expectedFiles;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ExpectedSession& e = expected[i];
    const SessionRecord& r = stored[i];
    SCOPED_TRACE(e.log + " " + e.id);
    EXPECT_EQ(AddressString(r.remote), e.remote);
    EXPECT_EQ((r.flags & kIncoming) != 0, e.incoming);
    EXPECT_EQ((r.flags & kProtected) != 0, e.isProtected);
    EXPECT_EQ((r.flags & kBadPassword) != 0, e.badPassword);
    EXPECT_EQ((r.flags & kSuccess) == 0, e.failed);
    EXPECT_EQ(r.speed, e.connected ? kSpeedBinkp : kSpeedUnknown);
    EXPECT_EQ(r.sent, e.sent);
    EXPECT_EQ(r.received, e.received);
    EXPECT_EQ(r.startTime, fx.Time(e.firstLine.c_str()));
    EXPECT_EQ(r.endTime, fx.Time(e.lastLine.c_str()));
    remotes[e.remote] = r.remote;
    for (const auto& f : e.filesSent) expectedFiles[e.remote].emplace_back(f.name, f.size, 0);
    for (const auto& f : e.filesReceived) expectedFiles[e.remote].emplace_back(f.name, f.size, 1);
  }

  for (auto& [text, address] : remotes) {
    SCOPED_TRACE(log + " files of " + text);
    std::vector<FileKey> files;
    fx.ctx().logs.store.ForEachFileRecord(address, [&](const FileRecord& f) {
      EXPECT_EQ(f.bytes, f.size) << f.name;
      files.emplace_back(f.name, f.size, f.inbound);
    });
    std::vector<FileKey>& want = expectedFiles[text];
    std::sort(files.begin(), files.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files, want);
  }
  // Every session ended: nothing is left in the process slots.
  EXPECT_EQ(outcome.leftovers, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealLogs, BinkdSamples,
    testing::Combine(testing::Values("hub", "n201", "n202", "n203", "n204", "point"),
                     testing::Values("lf", "crlf", "level3", "level2")),
    [](const testing::TestParamInfo<BinkdSamples::ParamType>& info) {
      return std::get<0>(info.param) + "_" + std::get<1>(info.param);
    });

}  // namespace
}  // namespace qorva::test
