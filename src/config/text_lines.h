#pragma once
// Reads a plain text file line by line: a line ends at CR LF, LF or CR
// alone; a line longer than the limit keeps its first bytes and the rest of
// it is skipped.
#include <cstddef>
#include <cstdio>
#include <string>

namespace qorva {

class TextLines {
 public:
  TextLines() = default;
  ~TextLines();
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  bool Open(const std::string& path);
  // The next line without its end; false at the end of the file.
  bool Next(std::string& line, std::size_t limit);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace qorva
