#pragma once
// File services on top of the operating system: directory search with DOS
// wildcards, the case-insensitive name resolver, file status, removing,
// renaming and linking, packed DOS file times, attributes, file copy, error
// numbers, and path expansion and splitting.
// Paths use "/" as the separator; a "\" in a configured path is read as "/".
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace qorva {

// DOS attribute bits. Hidden, system and archive have no meaning on POSIX:
// setting them does nothing and they are never reported.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// DOS-style error numbers shown to users and used by retry rules.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpen = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosDiskFull = 101;
inline constexpr int kDosSharingConflict = 162;
// What DosErrorFromErrno gives when an entry already stands under a name
// being created (EEXIST), and for a rename from one file system to another
// (EXDEV).
inline constexpr int kDosFileExists = 117;
inline constexpr int kDosNotSameDevice = 118;

// ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES/EPERM/EROFS 5, ENOSPC 101, anything
// else 100 + errno (0 stays 0).
int DosErrorFromErrno(int err);
// What a DOS error number of DosErrorFromErrno means, in the system's
// words, with the number: "No space left on device (#101)".
std::string DosErrorText(int dosError);

// The system's own words for a DOS error number made by DosErrorFromErrno
// ("Permission denied", "No such file or directory"), for messages that
// tell the sysop what went wrong and where.
std::string ErrorReason(int dosError);

// ---- Directory search ----------------------------------------------------

struct FoundFile {
  std::string name;        // file name without directory
  uint8_t attributes = 0;  // kAttrDirectory, kAttrReadOnly
  uint32_t time = 0;       // packed DOS date-time of the modification time
  int64_t size = 0;
};

// One running search. Move-only; closes its directory when destroyed.
class FileSearch {
 public:
  FileSearch();
  ~FileSearch();
  FileSearch(FileSearch&&) noexcept;
  FileSearch& operator=(FileSearch&&) noexcept;
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  struct State;
  std::unique_ptr<State> state;
};

// Starts a search for `pattern` (a directory part, then a name with DOS
// wildcards "*" and "?", matched ignoring ASCII case; "*.*" and "name.*"
// also match names without an extension). Plain files always match;
// directories only when `attributeMask` holds kAttrDirectory; "." and ".."
// are never returned. Returns 0 with the first entry, else a DOS error
// number (kDosNoMoreFiles when nothing matches, kDosPathNotFound when the
// directory cannot be read).
int FindFirst(const std::string& pattern, uint8_t attributeMask, FileSearch& search,
              FoundFile& found);
// The next entry of the search: 0, or kDosNoMoreFiles at the end.
int FindNext(FileSearch& search, FoundFile& found);

// DOS wildcard match of one file name, ignoring ASCII case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- Names ---------------------------------------------------------------

// The path with every "\" turned into "/".
std::string SlashPath(std::string_view path);

// Finds a file whose final name component may differ in ASCII case: the
// exact path when it exists, else the first entry of its directory whose
// name equals the final component ignoring ASCII case, else the path as
// given (so that a later create uses the name exactly as written).
std::string ResolveCaseInsensitive(const std::string& path);

// The file a symbolic link leads to (all links resolved), or the path
// itself when it is no link or leads nowhere. A file replaced by renaming
// is replaced where it really lies, and the link stays.
std::string FollowLink(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Size in bytes, or -1 when the file cannot be examined.
int64_t FileSize(const std::string& path);

// ---- Status, removing, renaming ------------------------------------------

// The status of whatever `path` leads to (links followed). 0 or a DOS
// error number.
int GetFileStatus(const std::string& path, FileStatus& status);

// Opens the file for reading (links followed; the open never waits on a
// named pipe), takes its size and closes it again. 0, or a DOS error
// number: a directory gives that of EISDIR, any other entry that is not a
// regular file (a pipe, a device) that of ENODEV.
int RegularFileSize(const std::string& path, int64_t& size);

// Removes the entry `path` (a link itself, never its target). 0 or a DOS
// error number; kDosFileNotFound when nothing stands there.
int RemoveFile(const std::string& path);

// Renames `from` to `to` in one step, replacing an entry at `to`.
// kDosNotSameDevice when the two lie on different file systems.
int RenameFile(const std::string& from, const std::string& to);

// Makes `link` a new name (a hard link) of the file `existing`.
// kDosFileExists when an entry already stands under `link`.
int LinkFile(const std::string& existing, const std::string& link);

// ---- Streams -------------------------------------------------------------

// The descriptor under a stdio stream, or -1.
int StreamDescriptor(std::FILE* stream);

// ---- Times and attributes ------------------------------------------------

// Packed DOS date-time (date in the high 16 bits, time in the low 16 bits,
// local time) from and to a system time. Years before 1980 give 1980-01-01.
uint32_t PackDosTime(std::time_t t);
std::time_t UnpackDosTime(uint32_t packed);

// 0 or a DOS error number.
int GetFileTime(const std::string& path, uint32_t& packed);
int SetFileTime(const std::string& path, uint32_t packed);
int GetFileAttributes(const std::string& path, uint8_t& attributes);
// Only kAttrReadOnly has an effect: it takes away the write permissions
// (and clearing it gives the owner's back).
int SetFileAttributes(const std::string& path, uint8_t attributes);

// Copies `source` to `target` keeping the modification time. The copy is
// written to a temporary file beside the target, flushed and renamed into
// place, so an existing target is never left half-written; the source is
// removed only after the copy is complete. When target and source are the
// same file nothing happens (the file stays). 0 or a DOS error number.
int CopyFile(const std::string& source, const std::string& target, bool removeSource);

// ---- Paths ---------------------------------------------------------------

// A full path from a relative one: "\" read as "/", joined to the current
// directory, "." and ".." components resolved as text. Empty stays empty.
std::string ExpandPath(std::string_view path);

struct PathParts {
  std::string directory;  // up to and including the last "/" or backslash, may be empty
  std::string name;       // between the directory and the extension
  std::string extension;  // from the last "." after the directory, may be empty
};
PathParts SplitPath(std::string_view path);

// Appends "/" when the text is not empty and does not end in one.
std::string WithTrailingSlash(std::string_view directory);

}  // namespace qorva
