// The calls that change files can be replaced: every file function of the
// platform makes them through the calls in force, gives back the failure
// of a replaced one as its DOS error, and leaves nothing half done; the
// system's calls come back with the scope.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_calls.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "support/test_support.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Fails every call of one kind with ENOSPC; counts the calls it saw.
class RefusingCalls : public FileCalls {
 public:
  std::string refused;
  int calls = 0;
  bool Refuses(const char* kind) {
    ++calls;
    if (refused != kind) return false;
    errno = ENOSPC;
    return true;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return Refuses("write") ? -1 : FileCalls::Write(fd, data, size);
  }
  int Sync(int fd) override { return Refuses("sync") ? -1 : FileCalls::Sync(fd); }
  int CreateTemporary(char* name) override { return Refuses("create") ? -1 : FileCalls::CreateTemporary(name); }
  int Rename(const char* from, const char* to) override { return Refuses("rename") ? -1 : FileCalls::Rename(from, to); }
  int Unlink(const char* path) override { return Refuses("unlink") ? -1 : FileCalls::Unlink(path); }
};

TEST(FileCallsTest, AReplacedCallFailsTheFileFunctionsAndTheTargetStaysAsItWas) {
  for (const char* kind : {"write", "sync", "create", "rename"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string target = dir.str() + "report.txt";
    WriteFile(target, "old");
    RefusingCalls calls;
    calls.refused = kind;
    {
      const ScopedFileCalls scope(&calls);
      TemporaryFile file;
      int err = file.CreateFor(target);
      if (err == 0) err = file.Write("new");
      if (err == 0) err = file.Commit(target);
      EXPECT_EQ(err, kDosDiskFull);
    }
    EXPECT_GT(calls.calls, 0);
    EXPECT_EQ(ReadFile(target), "old");
    // Nothing but the target stands in the directory.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
  }
}

TEST(FileCallsTest, TheSystemsCallsComeBackWithTheScope) {
  TempDir dir;
  const std::string path = dir.str() + "a";
  WriteFile(path, "x");
  RefusingCalls calls;
  calls.refused = "unlink";
  {
    const ScopedFileCalls scope(&calls);
    EXPECT_EQ(RemoveFile(path), kDosDiskFull);
    // None given: those in force stay.
    const ScopedFileCalls none(nullptr);
    EXPECT_EQ(RemoveFile(path), kDosDiskFull);
  }
  EXPECT_EQ(RemoveFile(path), 0);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(calls.calls, 2);
}

}  // namespace
}  // namespace qorva
