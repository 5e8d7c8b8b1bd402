// Flag files: raised only after the section's reports reached a packet,
// with the directory of the first path lending itself to bare names.
#include <gtest/gtest.h>

#include "house/flag_files.h"
#include "post/post_fixture.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

// Has no line end after the last line, so a case can append further settings and Posting can add
// the selflog line.
const std::string kPostTotal = "statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999";

// Adds a mail directory for the flags and a self-log to the posting fixture; home and ctx come
// from the base class.
class FlagFilesTest : public test::PostTest {
 protected:
  FlagFilesTest() {
    fs::create_directory(home.path() / "mail");
  }
  // Configures a section that posts (by default its total report), with
  // its self-log.
  void Posting(const std::string& lines = kPostTotal) {
    // The log path is the one Log() reads back, so both must change together.
    Configure(lines + "\nselflog " + home.str() + "self.log normal\n");
    SelfLogOpen(ctx, ctx.config.settings.selflog);
  }
  std::string Log() { return ReadFile(home.path() / "self.log"); }
  fs::path mail() const { return home.path() / "mail"; }
};

// Each failing case breaks the chain at another point: no report file, a posting list naming a
// report that was not written, or a packet directory that does not exist. All cases share one ctx,
// so a posted state left by the first case must not carry over into the second.
TEST_F(FlagFilesTest, FlagsFollowAPostingThatReachedAPacket) {
  struct Case {
    std::string name;
    std::string lines;     // configuration
    bool reportPresent;
    bool raised;
  };
  const Case cases[] = {
      {"posted", kPostTotal, true, true},
      {"no report reached the packet", kPostTotal, false, false},
      {"empty posting list", "statistics total\npostfiles 12 filelist\narea QORVA.STAT\nfrompkt 2:5020/9999",
       true, false},
      {"packet not written", kPostTotal + "\nareapath " + (home.path() / "missing").string(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case raises the flag, and a leftover would make the later ones fail; old packets
    // are cleared for the same reason.
    fs::remove(mail() / "TOSS.FLG");
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    Posting(c.lines);
    if (c.reportPresent) WriteReport(ReportKind::Total, "report\n");
    PostSectionReports(ctx);
    CreateFlagFiles(ctx, (mail() / "TOSS.FLG").string(), ctx.post.posted);
    EXPECT_EQ(fs::exists(mail() / "TOSS.FLG"), c.raised);
    // The second case relies on finding no report.
    fs::remove(ReportPath(ReportKind::Total));
  }
}

TEST_F(FlagFilesTest, BareNamesTakeTheFirstDirectoryAndExistingFlagsAreEmptied) {
  Posting();
  WriteReport(ReportKind::Total, "report\n");
  PostSectionReports(ctx);
  // Without a successful posting no flag would be made, and the checks below would say nothing
  // about names.
  ASSERT_TRUE(ctx.post.posted);
  WriteFile(mail() / "ECHO.FLG", "old contents");
  // Written the DOS way: backslashes, ";" and blanks between the names.
  std::string dosDirectory = mail().string();
  std::replace(dosDirectory.begin(), dosDirectory.end(), '/', '\\');
  // Only TOSS.FLG carries a path; ECHO.FLG and NET.FLG must land in the same directory. The blanks
  // at both ends must not yield empty names.
  CreateFlagFiles(ctx, "  " + dosDirectory + "\\TOSS.FLG;ECHO.FLG\tNET.FLG ", ctx.post.posted);
  for (const char* name : {"TOSS.FLG", "ECHO.FLG", "NET.FLG"}) {
    EXPECT_TRUE(fs::is_regular_file(mail() / name)) << name;
    // ECHO.FLG held text before, so size 0 shows that an existing flag is truncated.
    EXPECT_EQ(fs::file_size(mail() / name), 0u) << name;
    EXPECT_NE(Log().find("Creating flag " + (mail() / name).string() + "\n"), std::string::npos) << Log();
  }
}

TEST_F(FlagFilesTest, ALinkUnderAFlagNameIsNotFollowedAndTheOthersAreStillMade) {
  Posting();
  WriteReport(ReportKind::Total, "report\n");
  PostSectionReports(ctx);
  const fs::path victim = home.path() / "victim";
  WriteFile(victim, "precious");
  fs::create_symlink(victim, mail() / "LINK.FLG");
  CreateFlagFiles(ctx, (mail() / "LINK.FLG").string() + " " + (mail() / "NEXT.FLG").string(), ctx.post.posted);
  EXPECT_EQ(ReadFile(victim), "precious");
  // Unlike the backup of a files.bbs, the link is left in place and that flag is simply not made.
  EXPECT_TRUE(fs::is_symlink(mail() / "LINK.FLG"));
  EXPECT_TRUE(fs::exists(mail() / "NEXT.FLG"));
  // The name is logged before the attempt, so it appears for a failed flag too, with the failure
  // reported after it.
  EXPECT_NE(Log().find("Creating flag " + (mail() / "LINK.FLG").string() + "\n"), std::string::npos);
  EXPECT_NE(Log().find("Unable to create\n"), std::string::npos) << Log();
}

}  // namespace
}  // namespace qorva
