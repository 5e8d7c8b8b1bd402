/*
 * Reads lines byte by byte from a file opened in binary mode, so that Next sees each CR and LF
 * itself.
 */
#include "config/text_lines.h"

namespace qorva {

TextLines::~TextLines() {
  if (file_) std::fclose(file_);
}

bool TextLines::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr;
}

bool TextLines::Next(std::string& line, std::size_t limit) {
  line.clear();
  if (!file_) return false;
  int c = std::getc(file_);
  // Only an end of file before any byte gives false; a last line without a line end is still
  // returned.
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && c != '\r') {
    if (line.size() < limit) line.push_back(static_cast<char>(c));
    c = std::getc(file_);
  }
  if (c == '\r') {
    int next = std::getc(file_);
    if (next != '\n' && next != EOF) std::ungetc(next, file_);
  }
  return true;
}

}  // namespace qorva
