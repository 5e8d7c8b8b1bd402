#pragma once
// Reading text files line by line. A line ends at CR LF, LF, or CR alone,
// so files written on DOS, Linux and old Macs read the same. The file is
// read in blocks; a line is handed out without its line end.
#include <cstdio>
#include <string>
#include <vector>

namespace qorva {

class TextFileReader {
 public:
  TextFileReader() = default;
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // The next line; false at the end of the file (or on a read error, see
  // Failed).
  bool ReadLine(std::string& line);
  // True when reading stopped on an input/output error rather than the end.
  bool Failed() const { return failed_; }
  void Close();

 private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_ = std::vector<char>(8192);
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace qorva
