/*
 * Puts DOS-style file services on top of POSIX calls. Status questions about a path mostly go
 * through StatPath, which follows links, while removing, renaming and linking go through
 * CurrentFileCalls. FindFirst opens a directory into the caller's FileSearch, and FindNext reads
 * on from that state until the entries run out. CopyFile builds its copy in a temporary file,
 * commits it under the target's name and only then removes the source.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <vector>

#include "platform/file_calls.h"
#include "platform/posix/file_status.h"
#include "platform/safe_files.h"

namespace qorva {

// The header writes these two as plain numbers, 117 and 118; where EEXIST is not 17 or EXDEV not
// 18, the build stops here.
static_assert(kDosFileExists == 100 + EEXIST && kDosNotSameDevice == 100 + EXDEV,
              "the named DOS errors follow DosErrorFromErrno");

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE: return kDosTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS: return kDosAccessDenied;
    case ENOSPC: return kDosDiskFull;
    // EISDIR, 21 on Linux, gives 121. The result cannot be mistaken for kDosDiskFull (101),
    // because EPERM, the errno 1, is already handled above.
    default: return 100 + err;
  }
}

// Not an exact inverse: EPERM and EROFS were folded into 5 as well, so they come back with the
// words for EACCES.
std::string ErrorReason(int dosError) {
  int err = 0;
  switch (dosError) {
    case kDosFileNotFound: err = ENOENT; break;
    case kDosPathNotFound: err = ENOTDIR; break;
    case kDosTooManyOpen: err = EMFILE; break;
    case kDosAccessDenied: err = EACCES; break;
    case kDosDiskFull: err = ENOSPC; break;
    // 117 becomes 17 again, "File exists". A number up to 100 without a case, such as 18, has no
    // errno behind it and ends as "error #18".
    default: err = dosError > 100 ? dosError - 100 : 0; break;
  }
  if (err == 0) return "error #" + std::to_string(dosError);
  return std::strerror(err);
}

std::string DosErrorText(int dosError) {
  const std::string number = "(#" + std::to_string(dosError) + ")";
  // A number without system words is not written twice: 18 gives "error (#18)", not "error #18
  // (#18)".
  return ErrorReason(dosError).starts_with("error #") ? "error " + number : ErrorReason(dosError) + " " + number;
}

namespace {

// Only A to Z are folded. Bytes above 127 stay as they are, so letters outside ASCII must agree
// exactly, whatever the locale.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

// Glob match with "*" and "?" by the usual two-pointer walk with one
// backtrack point: linear in practice, never exponential.
bool GlobMatch(std::string_view p, std::string_view n) {
  // starP is the place of the last star seen, and starN the place in the name up to which that
  // star has swallowed characters.
  std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || FoldChar(p[pi]) == FoldChar(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string_view::npos) {
      // The last star takes one more character and the pattern behind it starts again. With "*ab"
      // and "aab", 'a' fits, 'b' fails on the second 'a', starN goes from 0 to 1, and "ab" then
      // fits to the end.
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Anything but stars left over means that the name ended too early.
  return pi == p.size();
}

// `st` has meaning only when `ok` is true; otherwise `error` holds a DOS error number, not an
// errno.
struct StatResult {
  bool ok = false;
  int error = 0;
  struct stat st {};
};

// A dangling link fails here just like a missing file, since stat looks at the link's target.
StatResult StatPath(const std::string& path) {
  StatResult r;
  if (::stat(path.c_str(), &r.st) == 0) {
    r.ok = true;
  } else {
    r.error = DosErrorFromErrno(errno);
  }
  return r;
}

uint8_t AttributesOf(const struct stat& st) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  // Only the owner's write bit counts, not whether the user running the program may write.
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  return a;
}

}  // namespace

// A name without a dot gets a second try with the closing ".*" cut off: "read*.*" fails on
// "README" for want of a dot, then "read*" matches.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  // DOS reads "name.*" as "any extension, or none": "*.*" matches "README".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// ---- Directory search ----------------------------------------------------

struct FileSearch::State {
  DIR* dir = nullptr;
  std::string directory;  // with trailing "/" or empty for the current one
  std::string pattern;
  uint8_t mask = 0;
  ~State() {
    if (dir != nullptr) closedir(dir);
  }
};

// These four stand here and not in the header because unique_ptr needs the complete State to
// destroy it.
FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;
FileSearch::FileSearch(FileSearch&&) noexcept = default;
FileSearch& FileSearch::operator=(FileSearch&&) noexcept = default;

int FindFirst(const std::string& pattern, uint8_t attributeMask, FileSearch& search,
              FoundFile& found) {
  std::string path = SlashPath(pattern);
  auto s = std::make_unique<FileSearch::State>();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    s->pattern = path;
  } else {
    s->directory = path.substr(0, slash + 1);
    s->pattern = path.substr(slash + 1);
  }
  // A pattern that ends in "/" names no file and so lists the whole directory.
  if (s->pattern.empty()) s->pattern = "*";
  s->mask = attributeMask;
  s->dir = opendir(s->directory.empty() ? "." : s->directory.c_str());
  if (s->dir == nullptr) {
    // Drops a search the object may still hold from before, so that a FindNext after this failure
    // cannot go on in the old directory.
    search.state.reset();
    return kDosPathNotFound;
  }
  search.state = std::move(s);
  return FindNext(search, found);
}

int FindNext(FileSearch& search, FoundFile& found) {
  FileSearch::State* s = search.state.get();
  if (s == nullptr || s->dir == nullptr) return kDosNoMoreFiles;
  while (dirent* e = readdir(s->dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // Tested before the status is asked for, which saves a system call for each name that does not
    // match.
    if (!WildcardMatch(s->pattern, name)) continue;
    // readdir gives the bare name, so the directory must go in front; otherwise the name would be
    // looked up in the current directory.
    StatResult st = StatPath(s->directory + std::string(name));
    if (!st.ok) continue;  // vanished meanwhile, or a dangling link
    uint8_t attributes = AttributesOf(st.st);
    if ((attributes & kAttrDirectory) && !(s->mask & kAttrDirectory)) continue;
    found.name = std::string(name);
    found.attributes = attributes;
    found.time = PackDosTime(st.st.st_mtime);
    found.size = static_cast<int64_t>(st.st.st_size);
    return 0;
  }
  closedir(s->dir);
  // With the pointer cleared, the destructor does not close the directory again, and further calls
  // keep answering kDosNoMoreFiles.
  s->dir = nullptr;
  return kDosNoMoreFiles;
}

// ---- Names ---------------------------------------------------------------

std::string SlashPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string ResolveCaseInsensitive(const std::string& path) {
  if (path.empty()) return path;
  struct stat st {};
  // lstat and not stat: a dangling link also counts as an exact match and keeps its name.
  if (::lstat(path.c_str(), &st) == 0) return path;
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string_view wanted = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (wanted.empty()) return path;
  // The directory part must be spelled exactly; if it cannot be opened, the path goes back
  // unchanged.
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return path;
  std::string result = path;
  while (dirent* e = readdir(dir)) {
    // readdir promises no order, so of two names that differ only in case, the file system decides
    // which one is found.
    if (SameIgnoringCase(e->d_name, wanted)) {
      result = directory + e->d_name;
      break;
    }
  }
  closedir(dir);
  return result;
}

std::string FollowLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // Given a null buffer, realpath allocates the result itself, so it must be freed once it is
  // copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result(real);
  std::free(real);
  return result;
}

// True for everything that is not a directory, pipes and devices included.
bool FileExists(const std::string& path) {
  StatResult st = StatPath(path);
  return st.ok && !S_ISDIR(st.st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  StatResult st = StatPath(path);
  return st.ok && S_ISDIR(st.st.st_mode);
}

int64_t FileSize(const std::string& path) {
  StatResult st = StatPath(path);
  return st.ok ? static_cast<int64_t>(st.st.st_size) : -1;
}

// ---- Status, removing, renaming ------------------------------------------

int GetFileStatus(const std::string& path, FileStatus& status) {
  StatResult st = StatPath(path);
  if (!st.ok) return st.error;
  status = StatusFromStat(st.st);
  return 0;
}

int RegularFileSize(const std::string& path, int64_t& size) {
  // Set first, so that each failure below leaves -1 and not a stale size.
  size = -1;
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return DosErrorFromErrno(errno);
  FileStatus status;
  // Asked of the open descriptor and not of the path, so kind and size belong to the file that was
  // opened, even if the name is replaced meanwhile.
  if (int err = file.Status(status); err != 0) return err;
  if (!status.regular) return DosErrorFromErrno(status.directory ? EISDIR : ENODEV);
  size = status.size;
  return 0;
}

int RemoveFile(const std::string& path) {
  return CurrentFileCalls().Unlink(path.c_str()) == 0 ? 0 : DosErrorFromErrno(errno);
}

int RenameFile(const std::string& from, const std::string& to) {
  return CurrentFileCalls().Rename(from.c_str(), to.c_str()) == 0 ? 0 : DosErrorFromErrno(errno);
}

int LinkFile(const std::string& existing, const std::string& link) {
  return CurrentFileCalls().Link(existing.c_str(), link.c_str()) == 0 ? 0 : DosErrorFromErrno(errno);
}

// ---- Streams -------------------------------------------------------------

int StreamDescriptor(std::FILE* stream) { return stream == nullptr ? -1 : ::fileno(stream); }

// ---- Times and attributes ------------------------------------------------

uint32_t PackDosTime(std::time_t t) {
  std::tm tm{};
  constexpr uint32_t kFirstDay = ((1u << 5) | 1u) << 16;  // 1980-01-01 00:00:00
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return kFirstDay;
  int year = tm.tm_year - 80;
  // The year has seven bits, so 2107 is the last one; later dates keep their month and day but are
  // given that year.
  if (year > 127) year = 127;
  // Year in bits 9 to 15, month in 5 to 8, day in 0 to 4. 2024-03-15 gives 44 * 512 + 3 * 32 + 15
  // = 22639.
  uint32_t date = (static_cast<uint32_t>(year) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                  static_cast<uint32_t>(tm.tm_mday);
  // Hours from bit 11, minutes from bit 5, then seconds in steps of two. 13:45:31 gives 13 * 2048
  // + 45 * 32 + 15 = 28079 and reads back as 13:45:30.
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
                  static_cast<uint32_t>(tm.tm_sec / 2);
  return (date << 16) | time;
}

std::time_t UnpackDosTime(uint32_t packed) {
  uint32_t date = packed >> 16, time = packed & 0xFFFF;
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  // Month and day may be 0 in a packed value. mktime carries such fields over, so a packed 0 means
  // midnight of 1979-11-30.
  tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(time & 0x1F) * 2;
  // Lets mktime find out whether daylight saving time held on that date; a fixed 0 would shift
  // summer times by an hour.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

int GetFileTime(const std::string& path, uint32_t& packed) {
  StatResult st = StatPath(path);
  if (!st.ok) return st.error;
  packed = PackDosTime(st.st.st_mtime);
  return 0;
}

int SetFileTime(const std::string& path, uint32_t packed) {
  utimbuf times{};
  // The access time is set to the same moment, as utime takes both.
  times.actime = times.modtime = UnpackDosTime(packed);
  return ::utime(path.c_str(), &times) == 0 ? 0 : DosErrorFromErrno(errno);
}

int GetFileAttributes(const std::string& path, uint8_t& attributes) {
  StatResult st = StatPath(path);
  if (!st.ok) return st.error;
  attributes = AttributesOf(st.st);
  return 0;
}

int SetFileAttributes(const std::string& path, uint8_t attributes) {
  StatResult st = StatPath(path);
  if (!st.ok) return st.error;
  mode_t mode = st.st.st_mode & 07777;
  // Setting and clearing do not cancel out: 0664 becomes 0444 when made read-only, and 0644 when
  // that is cleared, because only the owner's bit returns.
  mode = (attributes & kAttrReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                                      : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0 ? 0 : DosErrorFromErrno(errno);
}

int CopyFile(const std::string& source, const std::string& target, bool removeSource) {
  FileHandle input;
  if (int err = OpenInput(source, input); err != 0) return err;
  const int in = input.fd();
  struct stat st {};
  // Mode, times and identity are taken from the open file, so they fit the bytes read below even
  // if the name gets another file.
  if (::fstat(in, &st) != 0) return DosErrorFromErrno(errno);
  // Copying a file onto itself (the same file under another name, or a
  // backup directory that is the file's own) leaves it as it is; removing
  // the "source" then would lose the only copy.
  struct stat targetStat {};
  if (::stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == st.st_dev &&
      targetStat.st_ino == st.st_ino)
    return 0;
  // The copy grows under an unpredictable name created exclusively, so a
  // link planted beside the target is never followed and a failure leaves
  // no half-written target.
  TemporaryFile copy;
  int err = copy.CreateFor(target, static_cast<int>(st.st_mode & 07777));
  std::vector<char> block(8192);
  // Copies from the source's current position to its end.
  auto copyRest = [&](int out) {
    for (;;) {
      ssize_t n = ::read(in, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosErrorFromErrno(errno);
      if (n == 0) return 0;
      if (int e = WriteAllBytes(out, block.data(), static_cast<std::size_t>(n)); e != 0) return e;
    }
  };
  // From here each step runs only while err is 0, so a failed read, write or time setting never
  // reaches the commit.
  if (err == 0) err = copyRest(copy.fd());
  if (err == 0) {
    // Set after the last write, which would otherwise renew the modification time, and before the
    // commit, so the target appears with its time in place.
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(copy.fd(), times) != 0) err = DosErrorFromErrno(errno);
  }
  if (err == 0) err = copy.Commit(target);
  // Comes after the commit, so a failure up to here leaves the source where it was.
  if (err == 0 && removeSource && CurrentFileCalls().Unlink(source.c_str()) != 0) err = DosErrorFromErrno(errno);
  // Moving a log the mailer still writes: what it wrote to the source
  // after the copy was read follows the copy instead of being lost.
  if (err == 0 && removeSource) {
    struct stat now {};
    // An unlinked file stays readable while a descriptor is open on it, so `in` still works. If
    // 5000 bytes were copied and the file now has 5200, the position 5000 shows that 200 are left.
    if (::fstat(in, &now) == 0 && ::lseek(in, 0, SEEK_CUR) < now.st_size) {
      FileHandle out;
      if (OpenExistingForWrite(target, true, out) == 0) {
        err = copyRest(out.fd());
        // An error of the copying itself goes before that of the close.
        if (const int closeError = out.Close(); closeError != 0 && err == 0) err = closeError;
      }
    }
  }
  return err;
}

// ---- Paths ---------------------------------------------------------------

std::string ExpandPath(std::string_view path) {
  std::string text = SlashPath(path);
  if (text.empty()) return text;
  if (text[0] != '/') {
    std::string cwd;
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) cwd = buffer.data();
    text = WithTrailingSlash(cwd) + text;
  }
  // Resolve "." and ".." as text, keeping a trailing "/".
  bool trailing = text.back() == '/';
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // The comparison lets in one last round at the end of the text; it finds an empty part at most,
  // and pos then passes the size and ends the loop.
  while (pos <= text.size()) {
    std::size_t next = text.find('/', pos);
    if (next == std::string::npos) next = text.size();
    std::string part = text.substr(pos, next - pos);
    if (part == "..") {
      // At the root there is nothing to take away, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // "/" leaves no parts and must still come out as "/". "/logs/./old/../" leaves only "logs" and
  // comes out as "/logs/".
  if (out.empty() || trailing) out += "/";
  return out;
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::size_t cut = path.find_last_of("/\\");
  std::size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  parts.directory = std::string(path.substr(0, nameStart));
  std::string_view rest = path.substr(nameStart);
  // Searched only behind the directory, so a dot in a directory's name does not count.
  // "/x.d/a.b.log" gives "/x.d/", "a.b" and ".log"; ".profile" is all extension with an empty
  // name.
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(rest);
  } else {
    parts.name = std::string(rest.substr(0, dot));
    parts.extension = std::string(rest.substr(dot));
  }
  return parts;
}

std::string WithTrailingSlash(std::string_view directory) {
  std::string out(directory);
  // An empty directory stays empty; a "/" there would turn a relative name joined to it into one
  // under the root.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace qorva
