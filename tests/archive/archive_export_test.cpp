// Export of the archive: CSV and JSON read back give the records stored,
// texts included (quotes, commas, line ends, code page 866 letters), and
// the program writes a clean export on standard output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_test_support.h"
#include "core/cp866.h"
#include "core/text.h"

namespace qorva {
namespace {

using test::ArchiveStation;
using test::TempDir;

// Reads CSV as RFC 4180 writes it: quoted fields with doubled quotes, rows
// ended by CR LF (line ends inside quotes belong to the field).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starting with one empty row lets rows.back() take the first field without a special case.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  // fieldStarted stays true after a closing quote, so a later quote in the same field is taken as
  // text and does not open quoting again.
  bool quoted = false, fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the single one, which would end the field too
      // early. In "a,b""c.pkt" the comma is kept, the pair becomes one quote, and the field reads
      // a,b"c.pkt.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Only CR LF outside quotes ends a row; a lone line feed is taken as field text, so an
      // export with bare line feeds would fail the row counts. A field is stored only at a comma
      // or at CR LF, so the last row needs its line end too.
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
      rows.emplace_back();
      ++i;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  // The final CR LF has opened one more row that holds nothing; it is dropped so that the size
  // counts real rows. Empty text gives no rows at all.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Gives the same record for the same number, so the tests rebuild what was stored instead of
// keeping a copy.
SessionRecord Sample(int i) {
  SessionRecord r;
  // Each number makes an address of its own, with a point on odd ones: 0 is 2:5020/100 and 1 is
  // 2:5020/101.1. The node counts below rely on this.
  r.remote = {2, 5020, 100 + i, i % 2};
  // Starts lie an hour apart, so the order of time is also the order of the numbers.
  r.startTime = 1796865160 + i * 3600;
  r.endTime = r.startTime + 60 + i;
  r.online = 60 + i;
  r.received = int64_t{5000000000} + i;  // beyond 32 bits
  r.sent = i * 1000;
  r.flags = static_cast<uint16_t>(kIncoming | kSuccess | (i % 2 == 0 ? kProtected : 0));
  r.minCps = 100;
  r.maxCps = 2000 + i;
  // Comma, quotes, a line end and Cyrillic letters in code page 866.
  r.sysop = i == 0 ? std::string("Ivanov, \"Vanya\"\n\x88\xA2\xA0\xAD") : "Sysop " + std::to_string(i);
  r.mailer = "binkd/1.1a-115/Linux";
  return r;
}

class ArchiveExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(archive.Open(dir.str() + "a.db", true)) << archive.error();
    ASSERT_TRUE(archive.Begin());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(archive.AddSession(0, Sample(i)));
    ArchivedFile f{{2, 5020, 100, 0}, {"a,b\"c.pkt", 1796865100, 1796865160, 1234, -1234, 1, 600, FileEnd::kInterrupted}, 1796865160, 1796865200};
    ASSERT_TRUE(archive.AddFile(0, f));
    ASSERT_TRUE(archive.Commit());
  }
  std::string Export(ExportFormat format, ExportWhat what) {
    std::ostringstream out;
    EXPECT_TRUE(ExportArchive(archive, format, what, ExportPeriod{}, out));
    return out.str();
  }
  TempDir dir;
  Archive archive;
};

TEST_F(ArchiveExport, SessionsReadBackFromCsvAndJson) {
  const auto rows = ParseCsv(Export(ExportFormat::kCsv, ExportWhat::kSessions));
  const nlohmann::json json = nlohmann::json::parse(Export(ExportFormat::kJson, ExportWhat::kSessions));
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(json.size(), 5u);
  const std::vector<std::string>& header = rows[0];
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  for (int i = 0; i < 5; ++i) {
    const SessionRecord r = Sample(i);
    const auto& row = rows[static_cast<std::size_t>(i) + 1];
    ASSERT_EQ(row.size(), header.size());
    // The line end was replaced before the name was stored.
    const std::string stored = Cp866ToUtf8(ReplaceAsciiControls(r.sysop));
    EXPECT_EQ(row[column("sysop")], stored);
    EXPECT_EQ(row[column("received")], std::to_string(r.received));
    EXPECT_EQ(row[column("point")], std::to_string(r.remote.point));
    EXPECT_EQ(row[column("protected")], i % 2 == 0 ? "1" : "0");
    const nlohmann::json& o = json[static_cast<std::size_t>(i)];
    EXPECT_EQ(o["sysop"].get<std::string>(), stored);
    EXPECT_EQ(o["received"].get<int64_t>(), r.received);
    EXPECT_EQ(o["start_time"].get<int64_t>(), r.startTime);
    EXPECT_EQ(o["address"].get<std::string>(), row[column("address")]);
    EXPECT_EQ(o["incoming"].get<int>(), 1);
  }
}

TEST_F(ArchiveExport, FilesAndNodesReadBack) {
  const auto files = ParseCsv(Export(ExportFormat::kCsv, ExportWhat::kFiles));
  ASSERT_EQ(files.size(), 2u);
  const nlohmann::json jsonFiles = nlohmann::json::parse(Export(ExportFormat::kJson, ExportWhat::kFiles));
  ASSERT_EQ(jsonFiles.size(), 1u);
  EXPECT_EQ(jsonFiles[0]["name"], "a,b\"c.pkt");
  EXPECT_EQ(jsonFiles[0]["complete"], 0);
  EXPECT_EQ(jsonFiles[0]["bytes"], 600);  // what moved before it broke off
  EXPECT_EQ(jsonFiles[0]["outcome"], "interrupted");
  EXPECT_EQ(files[1][6], "a,b\"c.pkt");

  const nlohmann::json nodes = nlohmann::json::parse(Export(ExportFormat::kJson, ExportWhat::kNodes));
  ASSERT_EQ(nodes.size(), 5u);  // five addresses
  EXPECT_EQ(nodes[0]["address"], "2:5020/100");
  EXPECT_EQ(nodes[0]["sessions"], 1);
  EXPECT_EQ(nodes[1]["address"], "2:5020/101.1");
  const auto nodeRows = ParseCsv(Export(ExportFormat::kCsv, ExportWhat::kNodes));
  EXPECT_EQ(nodeRows.size(), 6u);
}

// Names a remote chose are safe to open in a spreadsheet: what it would
// run as a formula gets a "'" in front, control characters were replaced
// before they were stored, UTF-8 letters stay; figures of a crafted archive
// are written without overflow.
TEST(ArchiveExportSafety, FieldsAreSafeToOpenAndFiguresNeverOverflow) {
  TempDir dir;
  Archive archive;
  ASSERT_TRUE(archive.Open(dir.str() + "a.db", true)) << archive.error();
  struct Case {
    std::string sysop;  // as the log gave it
    std::string field;  // as the CSV file holds it
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+cmd|' /C calc'!A0", "\"'+1+cmd|' /C calc'!A0\""},
      {"-2+3", "\"'-2+3\""},
      {"-42", "-42"},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tstart", " start"},
      {"\rstart", "?start"},
      {std::string("bell\a esc\x1b nul\0.", 16), "bell? esc? nul?."},
      {"Sergey \x91\xA5\xE0\xA3\xA5\xA9", "Sergey \xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9"},
      {"plain", "plain"},
  };
  ASSERT_TRUE(archive.Begin());
  int n = 0;
  for (const Case& c : cases) {
    SessionRecord r;
    r.remote = {2, 5020, 1, 0};
    r.startTime = 1796865160 + n++;
    r.received = INT64_MAX;  // two of these overflow a sum
    r.sysop = c.sysop;
    r.mailer = c.sysop;
    ASSERT_TRUE(archive.AddSession(0, r));
  }
  ArchivedFile f{{2, 5020, 1, 0}, {"=cmd.exe", 1796865100, 1796865160, 1, INT64_MIN, 1}, 1796865160, 1796865200};
  f.file.moved = INT64_MIN;  // a crafted figure is written as it is, never negated
  ASSERT_TRUE(archive.AddFile(0, f));
  ASSERT_TRUE(archive.Commit());
  std::ostringstream sessions, files, nodes, json;
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kCsv, ExportWhat::kSessions, ExportPeriod{}, sessions));
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kCsv, ExportWhat::kFiles, ExportPeriod{}, files));
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kCsv, ExportWhat::kNodes, ExportPeriod{}, nodes));
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kJson, ExportWhat::kSessions, ExportPeriod{}, json));
  std::istringstream lines(sessions.str());
  std::string line;
  std::getline(lines, line);  // the header
  for (const Case& c : cases) {
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_FALSE(line.empty());
    line.pop_back();  // the CR of CR LF
    SCOPED_TRACE(line);
    // sysop and mailer are the columns before the failure's two and the
    // version.
    EXPECT_TRUE(line.ends_with("," + c.field + "," + c.field + ",,,")) << c.field;
  }
  for (const std::string& text : {sessions.str(), files.str(), nodes.str(), json.str()}) {
    EXPECT_EQ(text.find_first_of(std::string("\a\x1b\0", 3)), std::string::npos);
  }
  EXPECT_NE(files.str().find(",\"'=cmd.exe\","), std::string::npos) << files.str();
  EXPECT_NE(files.str().find("," + std::to_string(INT64_MIN) + ",0,"), std::string::npos) << files.str();
  EXPECT_NE(nodes.str().find("," + std::to_string(INT64_MAX) + ",0,"), std::string::npos) << nodes.str();
}

TEST_F(ArchiveExport, EmptyPeriodGivesHeaderOrEmptyArray) {
  ExportPeriod none;
  // This period ends long before the first sample's start at 1796865160.
  none.from = 0;
  none.to = 1;
  std::ostringstream csv, json;
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kCsv, ExportWhat::kSessions, none, csv));
  ASSERT_TRUE(ExportArchive(archive, ExportFormat::kJson, ExportWhat::kSessions, none, json));
  EXPECT_EQ(ParseCsv(csv.str()).size(), 1u);
  // Parsing comes first, so an export with no text at all would fail here instead of passing as
  // empty.
  EXPECT_TRUE(nlohmann::json::parse(json.str()).empty());
}

// The program itself: the export alone on standard output, the console on
// standard error, the period of -p applied.
TEST(ArchiveExportRun, ProgramWritesTheExportOnStandardOutput) {
#ifdef QORVA_SANITIZED
  GTEST_SKIP() << "libfaketime's preloaded clock and the sanitizer's start-up hang together; the plain build runs this";
#endif
  ArchiveStation station;
  test::InstallHomeFiles(station.home.path(), true);
  test::WriteFile(station.Log(),
                  test::ReadFile(std::filesystem::path(QORVA_SOURCE_DIR) / "examples/station/logs/binkd.log"));
  station.Configure(true);
  ASSERT_EQ(station.Run(), 0);
  const std::string home = station.home.str();
  if (test::FaketimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed (libfaketime)";
  const std::string run = "cd " + home + " && QORVA_HOME=" + home + " LD_PRELOAD=" + test::FaketimeLibrary() +
                          " FAKETIME='@2026-12-16 03:12:00' ./qorva ";
  const test::ShellResult all = test::RunShell("(" + run + "--export=json --what sessions 2>/dev/null)");
  ASSERT_EQ(all.exitCode, 0) << all.output;
  const nlohmann::json sessions = nlohmann::json::parse(all.output);
  EXPECT_EQ(sessions.size(), 10u);
  const test::ShellResult day = test::RunShell("(" + run + "--export csv --what=nodes -p11/12 2>/dev/null)");
  ASSERT_EQ(day.exitCode, 0) << day.output;
  const auto rows = ParseCsv(day.output);
  ASSERT_EQ(rows.size(), 4u) << day.output;  // header and three nodes of 11 December
  // --all-time: the whole archive, whatever the period says.
  const test::ShellResult ever = test::RunShell("(" + run + "--export=json -p11/12 --all-time 2>/dev/null)");
  ASSERT_EQ(ever.exitCode, 0) << ever.output;
  EXPECT_EQ(nlohmann::json::parse(ever.output).size(), 10u);
  const test::ShellResult bad = test::RunShell(run + "--export=xml");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find("xml"), std::string::npos);
}

}  // namespace
}  // namespace qorva
