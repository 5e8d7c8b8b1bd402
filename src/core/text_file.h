#pragma once
// Reading text files line by line. A line ends at CR LF, LF, or CR alone,
// so files written on DOS, Linux and old Macs read the same. The file is
// read in blocks; a line is handed out without its line end.
#include <cstddef>
#include <string>
#include <vector>

#include "core/line_splitter.h"
#include "platform/file_handle.h"

namespace qorva {

class TextFileReader {
 public:
  // No limit on the length of a line.
  static constexpr std::size_t kWholeLines = static_cast<std::size_t>(-1);

  TextFileReader() = default;
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens the file for reading; false when it cannot be opened or is no
  // regular file (the open never waits on a named pipe). A line longer
  // than `maxLine` bytes is handed out cut to its first `maxLine` bytes and
  // the rest of it is skipped, so that a file without line ends (or
  // /dev/zero named as a file) cannot make a line grow without bound.
  bool Open(const std::string& path, std::size_t maxLine = kWholeLines);
  bool IsOpen() const { return file_.IsOpen(); }
  // The next line; false at the end of the file (or on a read error, see
  // Failed).
  bool ReadLine(std::string& line);
  // True when reading stopped on an input/output error rather than the end.
  bool Failed() const { return failed_; }
  // The DOS-style error number of the failed open or read (0: none), for
  // messages that say why (DosErrorText).
  int Error() const { return error_; }
  void Close();

 private:
  bool Fill();

  FileHandle file_;
  std::size_t maxLine_ = kWholeLines;
  LineSplitter lines_;
  std::vector<char> buffer_ = std::vector<char>(8192);
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace qorva
