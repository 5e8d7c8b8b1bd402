#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "house/house_fixture.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::InstallHomeFiles;
using test::NumberedLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the program in `home` with files limited to `limit` bytes: a write
// beyond comes back short, as on a full disk. Returns the exit status.
int RunWithFileSizeLimit(const TempDir& home, rlim_t limit) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(home.str().c_str()) != 0) ::_exit(120);
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::signal(SIGXFSZ, SIG_IGN);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl("./qorva", "qorva", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The log and the Files.Bbs are bigger than any file may grow: the cut
// fails to write, and then, in a run that does not cut, the counter update;
// each ends its run with the failure, and both files stay byte for byte as
// they were, with no temporary file left beside them. The download is not
// lost: the run with room enough counts it once.
TEST(FullDisk, TheLogAndFilesBbsSurviveByteForByte) {
  TempDir home;
  InstallHomeFiles(home.path(), true);
  const std::string log = "14/12 10:00:01 Calling 2:5020/52, Moscow Station\r\n"
                          "14/12 10:00:35 2:5020/52@fidonet, using T-Mail 2600/Moscow\r\n"
                          "14/12 10:00:50 zs-Zap,8k TOOL.ZIP 12345 ok: 0:12, 1028 cps\r\n" +
                          NumberedLines(0, 1000, 64, "\r\n");
  const std::string filesBbs = "TOOL.ZIP [07] A tool\r\n" + NumberedLines(0, 1000);
  fs::create_directory(home.path() / "files");
  WriteFile(home.path() / "files" / "TOOL.ZIP", "");
  WriteFile(home.path() / "files" / "Files.Bbs", filesBbs);
  WriteFile(home.path() / "t-mail.log", log);
  WriteFile(home.path() / "dirs.lst", home.str() + "files\n");
  const std::string withCut = "log t-mail.log cut 2 40\ndirlist dirs.lst\nselflog self.log normal\n";
  WriteFile(home.path() / "QORVA.ctl", withCut);

  auto filesStayWhole = [&] {
    EXPECT_EQ(ReadFile(home.path() / "t-mail.log"), log);
    EXPECT_EQ(ReadFile(home.path() / "files" / "Files.Bbs"), filesBbs);
    EXPECT_EQ(test::DirectoryNames(home.path() / "files"), (std::set<std::string>{"Files.Bbs", "TOOL.ZIP"}));
    for (const std::string& name : test::DirectoryNames(home.path())) EXPECT_EQ(name.find("tmplog."), std::string::npos) << name;
  };
  int status = RunWithFileSizeLimit(home, 16 * 1024);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  filesStayWhole();
  std::string self = ReadFile(home.path() / "self.log");
  EXPECT_NE(self.find(" Can't cut " + home.str() + "t-mail.log: #"), std::string::npos) << self;

  WriteFile(home.path() / "QORVA.ctl", "log t-mail.log\ndirlist dirs.lst\nselflog self.log normal\n");
  status = RunWithFileSizeLimit(home, 16 * 1024);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  filesStayWhole();
  self = ReadFile(home.path() / "self.log");
  EXPECT_NE(self.find(" Can't write Files.Tmp! Disk full?\n"), std::string::npos) << self;

  // With room enough, the same run cuts the log and raises the counter
  // the failed runs left in the download list.
  WriteFile(home.path() / "QORVA.ctl", withCut);
  ASSERT_EQ(RunWithFileSizeLimit(home, RLIM_INFINITY), 0);
  EXPECT_EQ(ReadFile(home.path() / "files" / "Files.Bbs").substr(0, 22), "TOOL.ZIP [08] A tool\r\n");
  EXPECT_LT(fs::file_size(home.path() / "t-mail.log"), log.size());
}

}  // namespace
}  // namespace qorva
