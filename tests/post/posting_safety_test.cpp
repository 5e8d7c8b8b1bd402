// Posting as a whole run meets it: a packet directory that is missing, not
// writable or full ends the posting loudly and keeps the period (reports and
// log as they were, exit code 4); the text posted is the text written, even
// when the report file is swapped before the posting; a run killed while it
// posts leaves a temporary that the next run removes.
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/report_step.h"
#include "app/driver.h"
#include "post/post_fixture.h"
#include "reports/template_engine.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A station of one binkd section: reports total and summary, both posted and
// both killed afterwards, and the log cut to its last KB after the run.
class PostingFailureTest : public ::testing::Test {
 protected:
  PostingFailureTest() {
    test::InstallHomeFiles(home.path());
    fs::copy_file(fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs" / "binkd.log",
                  home.path() / "binkd.log");
  }

  void Configure(const std::string& areapath) {
    WriteFile(home.path() / "QORVA.ctl",
              "selflog " + home.str() + "self.log normal\noutput " + home.str() + "\nstatistics total,summary\n"
              "postfiles 12 total,summary\nkill total,summary\narea QORVA.STAT\nfrompkt 2:5020/9999\n"
              "areapath " + areapath + "\n[1] log " + home.str() + "binkd.log cut 2 1\n");
  }

  // Runs the program in a child process, as `user` when given (and the
  // tests run as root; any other user cannot write a 0555 directory anyway), with files
  // limited to `maxFileSize` bytes when that is not 0. The console output
  // goes to "console.txt".
  int RunChild(const char* user, rlim_t maxFileSize) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (user != nullptr && ::geteuid() == 0) {
        const passwd* pw = ::getpwnam(user);
        if (pw == nullptr || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(120);
      }
      if (maxFileSize != 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{maxFileSize, maxFileSize};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
      }
      test::TestContext tc;
      tc.platform.home = home.str();
      const int code = RunQorva(tc.ctx);
      WriteFile(home.path() / "console.txt", tc.Output());
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  test::TempDir home;
};

TEST_F(PostingFailureTest, AFailedPostingIsToldAndKeepsTheReportsAndTheLog) {
  const std::string log = ReadFile(home.path() / "binkd.log");
  fs::create_directory(home.path() / "readonly");
  fs::create_directory(home.path() / "small");
  struct Case {
    const char* name;
    std::string areapath;
    const char* user;     // run as this user (the tests may run as root)
    rlim_t maxFileSize;   // a disk that takes no more
    const char* reason;
    const char* report;   // the report whose posting failed
  };
  const Case cases[] = {
      {"missing", home.str() + "missing/", nullptr, 0, "No such file or directory", "binkd.stt"},
      {"not writable", home.str() + "readonly/", "nobody", 0, "Permission denied", "binkd.stt"},
      // The reports take less than 2 KB each, the packet more than 3 KB:
      // the disk fills with the second report.
      {"full", home.str() + "small/", nullptr, 3000, "File too large", "binkd.sta"},
  };
  // The user of the second case must reach everything but the packet
  // directory.
  fs::permissions(home.path(), fs::perms::all);
  fs::permissions(home.path() / "readonly", fs::perms(0555));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.areapath);
    for (const fs::directory_entry& e : fs::directory_iterator(home.path()))
      if (e.is_regular_file()) fs::permissions(e.path(), fs::perms(0666));
    fs::remove(home.path() / "self.log");
    const int code = RunChild(c.user, c.maxFileSize);
    ASSERT_NE(code, 120) << "no user nobody to run as";
    EXPECT_EQ(code, 4) << ReadFile(home.path() / "console.txt");
    const std::string console = ReadFile(home.path() / "console.txt");
    const std::string selfLog = ReadFile(home.path() / "self.log");
    const std::string told = "Posting " + home.str() + c.report + " to " + c.areapath + " failed: ";
    for (const std::string* text : {&console, &selfLog}) {
      EXPECT_NE(text->find(told), std::string::npos) << *text;
      EXPECT_NE(text->find(c.reason), std::string::npos) << *text;
      EXPECT_NE(text->find("the reports named by kill are kept"), std::string::npos) << *text;
      EXPECT_NE(text->find("the log " + home.str() + "binkd.log is left as it is"), std::string::npos) << *text;
    }
    EXPECT_NE(console.find("[?] Posting"), std::string::npos) << console;
    EXPECT_TRUE(fs::exists(home.path() / "binkd.stt"));
    EXPECT_TRUE(fs::exists(home.path() / "binkd.sta"));
    EXPECT_EQ(ReadFile(home.path() / "binkd.log"), log);
    for (const char* dir : {"readonly", "small"})
      EXPECT_TRUE(fs::is_empty(home.path() / dir)) << dir;
  }

  // With a packet directory that works the same station posts, kills and
  // cuts, and says so in one self-log line.
  fs::remove(home.path() / "self.log");
  Configure(home.str() + "small/");
  EXPECT_EQ(RunChild(nullptr, 0), 0) << ReadFile(home.path() / "console.txt");
  EXPECT_FALSE(fs::exists(home.path() / "binkd.stt"));
  EXPECT_NE(ReadFile(home.path() / "binkd.log"), log);
  const std::string selfLog = ReadFile(home.path() / "self.log");
  EXPECT_NE(selfLog.find("Posted binkd.stt, binkd.sta: 2 message(s) in " + home.str() + "small/"),
            std::string::npos)
      << selfLog;
}

// In multiline mode the logs wait for the posting at the end of the run:
// a failed posting keeps every section's log, a good one lets them be cut.
TEST_F(PostingFailureTest, MultilineLogsAreMaintainedOnlyAfterTheirPostingWorked) {
  fs::copy_file(home.path() / "binkd.log", home.path() / "second.log");
  const std::string log = ReadFile(home.path() / "binkd.log");
  fs::create_directory(home.path() / "out");
  for (const bool works : {false, true}) {
    SCOPED_TRACE(works);
    WriteFile(home.path() / "QORVA.ctl",
              "selflog " + home.str() + "self.log normal\noutput " + home.str() +
              "\nstatistics total,multiline\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n"
              "areapath " + home.str() + (works ? "out/" : "missing/") + "\n[1] log " + home.str() +
              "binkd.log cut 2 1\n[2] log " + home.str() + "second.log cut 2 1\n");
    EXPECT_EQ(RunChild(nullptr, 0), works ? 0 : 4) << ReadFile(home.path() / "console.txt");
    for (const char* name : {"binkd.log", "second.log"})
      EXPECT_EQ(ReadFile(home.path() / name) == log, !works) << name;
  }
}

class PostedTextTest : public test::PostTest {};

// The report writer keeps what it wrote; a report file swapped for a link
// to a private file, or for another file, between the writing and the
// posting changes nothing in the message.
TEST_F(PostedTextTest, TheTextPostedIsTheTextWrittenWhateverTheFileBecame) {
  const fs::path secret = home.path() / "secret";
  WriteFile(secret, "AREA:OTHER\n\x01MSGID: 1:1/1 deadbeef\nroot-only line\n");
  for (const char* swap : {"link", "file"}) {
    SCOPED_TRACE(swap);
    for (const std::string& name : OutboundNames()) fs::remove(outbound() / name);
    Configure("statistics total\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
    const std::string path = ReportPath(ReportKind::Total);
    {
      ReportView view(ctx);
      ReportFile out;
      out.Create(view.run(), path);
      out.WriteLine("written line");
      out.Close();
    }
    fs::remove(path);
    if (std::string(swap) == "link") {
      fs::create_symlink(secret, path);
    } else {
      WriteFile(path, "planted line\n");
    }
    PostSectionReports(ctx);
    ASSERT_TRUE(ctx.post.posted);
    const test::Packet p = OnlyPacket();
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].Lines()[5], "written line");
    EXPECT_EQ(p.messages[0].text.find("root-only"), std::string::npos);
    EXPECT_EQ(p.messages[0].text.find("planted"), std::string::npos);
    // Only this run's reports are posted: nothing is left to post again.
    EXPECT_TRUE(ctx.reports.writtenReports.empty());
  }
}

// Only the reports the section posts are kept in memory; a report that is
// written and not posted lets its text go, however large it is.
TEST_F(PostedTextTest, OnlyPostedReportsKeepTheirText) {
  Configure("statistics total,summary\npostfiles 12 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  const std::string line = "a line of the report, written and then let go or kept";
  for (ReportKind kind : {ReportKind::Total, ReportKind::Summary}) {
    ReportView view(ctx);
    ReportFile out;
    out.Create(view.run(), ReportPath(kind));
    for (int i = 0; i < 30000; ++i) out.WriteLine(line);
    out.Close();
  }
  ASSERT_EQ(ctx.reports.writtenReports.size(), 1u);
  EXPECT_EQ(ctx.reports.writtenReports.begin()->first, ReportPath(ReportKind::Total));
  // The report let go is still written whole.
  EXPECT_EQ(ReadFile(ReportPath(ReportKind::Summary)).size(), 30000u * (line.size() + 1));
}

// A run killed while its packet is being written leaves the temporary; the
// next run's posting removes it and puts its own packet in place.
TEST_F(PostedTextTest, ARunKilledWhilePostingLeavesNothingAfterTheNextRun) {
  Configure("statistics total\npostfiles 255 total\narea QORVA.STAT\nfrompkt 2:5020/9999\n");
  std::string big;
  for (int i = 0; i < 400000; ++i) big += "line " + std::to_string(i) + std::string(90, '.') + "\n";
  WriteReport(ReportKind::Total, big);
  const pid_t child = ::fork();
  if (child == 0) {
    PostSectionReports(ctx);
    ::_exit(0);
  }
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    for (const std::string& name : OutboundNames()) seen = seen || name.rfind(".qorva-", 0) == 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(seen) << "the posting ended before it could be killed";
  if (WIFEXITED(status)) GTEST_SKIP() << "the posting finished before the kill";

  WriteReport(ReportKind::Total, "after the kill\n");
  PostSectionReports(ctx);
  ASSERT_TRUE(ctx.post.posted);
  const std::vector<std::string> names = OutboundNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind(".qorva-", 0), std::string::npos) << names[0];
}

}  // namespace
}  // namespace qorva
