// Templates are edited by the sysop and work-file records may hold any
// value: the reports are written from them without a crash. Inputs the fuzz
// targets (fuzz/run.sh) once failed on are kept in tests/fixtures/fuzz/<target>/
// and replayed here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/fuzz_harness.h"
#include "support/fuzz_replay.h"

namespace qorva::test {
namespace {

TEST(BadReportInput, OddTemplatesAreExpandedForEveryReport) {
  const std::string nul("\0", 1);
  const std::vector<std::string> templates = {
      "", "%", "%width", "%width -5\n%print\n@left(@Address,-3)\n", "%width 99999999999\n",
      "%body\n@left(\n@right(@,)\n@center(@Date,9999999999)\n@centernr(x,1\n%end\n",
      "%print\n" + std::string(1000, '@') + "\n%body.div\n\\\n\\\n\\",
      "%Name " + std::string(300, 'v') + "\n%print\n@Name@Name@Name@Name\n%body\n@SysOp@Mailer\n",
  };
  for (const auto& text : templates) {
    FeedTemplateAndLog(std::string("\xFF\x00", 2) + text + nul + FixtureLogs());
    FeedTemplateAndLog(std::string("\xFF\xFF", 2) + text + nul + FixtureLogs());
  }
}

TEST(BadReportInput, WorkRecordsOfAnyContentMakeEveryReport) {
  constexpr std::size_t kChunk = SessionRecord::kSize + FileRecord::kSize;
  std::string extremes;
  for (char fill : {'\x00', '\xFF', '\x80', '\x7F'}) extremes += std::string(kChunk, fill);
  for (char options : {'\x00', '\xFF', '\x55'}) FeedStoredRecords(options + extremes);
  ReplayKeptInputs("records", [](const std::string& bytes) { FeedStoredRecords(bytes); });
}

// The failure-reason and silent-links reports and the station's page are
// written from any binkd configuration and log.
TEST(BadReportInput, FailureLinksAndPageReportsAreWrittenFromAnyInput) {
  ReplayKeptInputs("failure_links", [](const std::string& bytes) { FeedFailuresAndSilentLinks(bytes); });
  ReplayKeptInputs("html_page", [](const std::string& bytes) { FeedHtmlPage(bytes); });
}

}  // namespace
}  // namespace qorva::test
