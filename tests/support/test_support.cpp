/*
 * Gives the tests a controlled environment: a clock that moves without waiting, temporary
 * directories, captured console output, and helpers for files, shell commands and gzip data. A
 * TestContext starts its fake platform at a fixed moment and routes the console into a memory
 * stream, which Output reads back. File helpers work on raw bytes, so binary fixtures and logs
 * survive unchanged.
 */
#include "support/test_support.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "archive/archive_export.h"

namespace qorva::test {

// Carries upwards by hand without real waiting: from 03:12:00.00, Sleep(250) gives 03:12:02.50.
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
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestContext::TestContext() {
  platform.now = LocalDateTime{2026, 12, 16, 3, 12, 0, 0, 0};
  stream_ = open_memstream(&buffer_, &size_);
  ctx.console.SetStream(stream_);
}

TestContext::~TestContext() {
  // The console lets go of the stream before it closes; the buffer is freed last because fclose
  // may still write to it.
  ctx.console.SetStream(nullptr);
  if (stream_) std::fclose(stream_);
  std::free(buffer_);
}

std::string TestContext::Output() {
  // buffer_ and size_ are only current after a flush.
  std::fflush(stream_);
  return std::string(buffer_ ? buffer_ : "", size_);
}

void InstallHomeFiles(const std::filesystem::path& dir, bool withProgram) {
  namespace fs = std::filesystem;
  const fs::path build = QORVA_BINARY_DIR;
  const auto overwrite = fs::copy_options::overwrite_existing;
  fs::copy_file(build / "QORVA.lng", dir / "QORVA.lng", overwrite);
  fs::copy_file(build / "QORVA.hlp", dir / "QORVA.hlp", overwrite);
  for (const fs::directory_entry& e : fs::directory_iterator(build)) {
    const std::string name = e.path().filename().string();
    // Matches "St", any one character, then ".Tpl", such as "St1.Tpl".
    if (name.size() == 7 && name.rfind("St", 0) == 0 && name.substr(3) == ".Tpl")
      fs::copy_file(e.path(), dir / name, overwrite);
  }
  if (withProgram) fs::copy_file(build / "qorva", dir / "qorva", overwrite);
}

ShellResult RunShell(const std::string& command) {
  ShellResult r;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // Death by a signal follows the shell convention: signal 9 gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Reads to the end of the stream rather than by file size, which /proc files report as 0. A file
// that can't be opened gives an empty string.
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

std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the 15 window bits selects a gzip wrapper instead of zlib's.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, so a single Z_FINISH call can complete.
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string MomentText(int32_t time) { return TimeString(time); }

// An empty result makes FixedDayShift return 0.
std::string FaketimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"})
    if (::access(path, R_OK) == 0) return path;
  return {};
}

}  // namespace qorva::test
