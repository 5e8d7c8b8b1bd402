#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qorva::test {

void FakePlatform::Sleep(int hundredths) {
  now.hundredths += hundredths;
  while (now.hundredths >= 100) {
    now.hundredths -= 100;
    if (++now.second == 60) {
      now.second = 0;
      if (++now.minute == 60) {
        now.minute = 0;
        ++now.hour;
      }
    }
  }
}

DriveInfo FakePlatform::QueryDrive(char letter) {
  auto it = drives.find(letter);
  return it == drives.end() ? DriveInfo{} : it->second;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qorva-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestContext::TestContext() {
  platform.now = LocalDateTime{2026, 12, 16, 3, 12, 0, 0, 0};
  stream_ = open_memstream(&buffer_, &size_);
  ctx.console.SetStream(stream_);
}

TestContext::~TestContext() {
  ctx.console.SetStream(nullptr);
  if (stream_) std::fclose(stream_);
  std::free(buffer_);
}

std::string TestContext::Output() {
  std::fflush(stream_);
  return std::string(buffer_ ? buffer_ : "", size_);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace qorva::test
