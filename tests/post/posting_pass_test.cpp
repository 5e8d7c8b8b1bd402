// The posting pass: which reports go into the packet, which of them share a
// message, and the `kill` deletions that follow unless the posting failed.
#include <gtest/gtest.h>

#include "post/post_fixture.h"

namespace qorva {
namespace {

using test::PackedMessage;
using test::Packet;
using test::ReadFile;
namespace fs = std::filesystem;

class PostingPassTest : public test::PostTest {
 protected:
  // Writes a one-line report named after its letter for each kind listed.
  void WriteReports(const std::string& letters) {
    for (char letter : letters) {
      const auto kind = static_cast<ReportKind>(kReportLetters.find(letter) + 1);
      WriteReport(kind, std::string("report ") + letter + "\n");
    }
  }

  // The report lines of each message: the lines that start with "report ".
  static std::vector<std::string> MessageBodies(const Packet& p) {
    std::vector<std::string> bodies;
    for (const PackedMessage& m : p.messages) {
      std::string body;
      for (const std::string& line : m.Lines())
        if (line.rfind("report ", 0) == 0) body += line.substr(7);
      bodies.push_back(body);
    }
    return bodies;
  }

  std::vector<std::string> ReportFiles() {
    std::vector<std::string> letters;
    for (char letter : kReportLetters) {
      const auto kind = static_cast<ReportKind>(kReportLetters.find(letter) + 1);
      if (fs::exists(ReportPath(kind))) letters.emplace_back(1, letter);
    }
    return letters;
  }
};

TEST_F(PostingPassTest, PostingListDecidesTheMessagesAndWhatTheyHold) {
  struct Case {
    std::string lines;                  // statistics and postfiles lines
    std::string reports;                // letters of the report files present
    std::vector<std::string> messages;  // letters of the reports in each message
  };
  const Case cases[] = {
      // Without postfiles: graphic joined with summary in one message.
      {"statistics graphic,summary", "tag", {"ga"}},
      {"statistics total,summary,graphic\npostfiles 16 total+summary,graphic", "tag", {"ta", "g"}},
      {"statistics total,summary\npostfiles 12 total,summary", "ta", {"t", "a"}},
      // A report not made is dropped from the list; a missing file is passed over.
      {"statistics total,summary\npostfiles 12 total,filelist,summary", "taf", {"t", "a"}},
      {"statistics total,summary,cps\npostfiles 12 total,cps,summary", "ta", {"t", "a"}},
      // A joined report whose successor is missing keeps its message open for the next.
      {"statistics total,summary,graphic\npostfiles 12 total+summary,graphic", "tg", {"tg"}},
      // Later postfiles lines add to the list.
      {"statistics total,summary,graphic\npostfiles 12 graphic\npostfiles 12 total+summary", "tag",
       {"g", "ta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    for (const std::string& letter : ReportFiles())
      fs::remove(ReportPath(static_cast<ReportKind>(kReportLetters.find(letter[0]) + 1)));
    Configure(c.lines + "\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
    WriteReports(c.reports);
    PostSectionReports(ctx);
    EXPECT_TRUE(ctx.post.posted);
    const Packet p = OnlyPacket();
    EXPECT_TRUE(p.wellFormed);
    EXPECT_EQ(MessageBodies(p), c.messages);
    for (const PackedMessage& m : p.messages) {
      std::size_t tears = 0;
      for (const std::string& line : m.Lines()) tears += line.rfind("--- ", 0) == 0;
      EXPECT_EQ(tears, 1u);
    }
  }
}

TEST_F(PostingPassTest, KillDeletesItsReportsUnlessThePostingFailed) {
  struct Case {
    std::string lines;
    std::string left;  // letters of the report files left afterwards
    bool posted;
  };
  const std::string post = "\narea QORVA.STAT\nfrompkt 2:5020/9999\n";
  const Case cases[] = {
      {"statistics total,summary,graphic\npostfiles 12 total\nkill summary,graphic" + post, "t", true},
      {"statistics total,summary\nkill total" + post, "ag", true},
      // No area: nothing posted, kill still honoured.
      {"statistics total,summary\nkill summary\nfrompkt 2:5020/9999", "tg", false},
      // The first report cannot be posted: the later ones are not, and the
      // reports are kept, kill or not.
      {"statistics total,summary\npostfiles 12 total,summary\nkill total,summary\nareapath " +
           (home.path() / "missing").string() + post, "tag", false},
      // sysop without summary makes the summary report, which is then deleted.
      {"statistics total,sysop\npostfiles 12 total" + post, "tg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    Configure(c.lines);
    WriteReports("tag");
    PostSectionReports(ctx);
    EXPECT_EQ(ctx.post.posted, c.posted);
    std::string left;
    for (const std::string& letter : ReportFiles()) left += letter;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(OutboundNames().size(), c.posted ? 1u : 0u);
  }
}

TEST_F(PostingPassTest, AReportFileThatCannotBeErasedIsLoggedAndAMissingOneIsNot) {
  Configure("statistics total,summary\nkill total,summary\nselflog " + home.str() + "self.log normal\n");
  SelfLogOpen(ctx, ctx.config.settings.selflog);
  fs::create_directory(ReportPath(ReportKind::Total));  // cannot be erased as a file
  PostSectionReports(ctx);  // the summary report was not made
  const std::string log = ReadFile(home.path() / "self.log");
  EXPECT_NE(log.find("Can't erase " + ReportPath(ReportKind::Total) + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Can't erase " + ReportPath(ReportKind::Summary)), std::string::npos) << log;
}

}  // namespace
}  // namespace qorva
