#include "core/text_file.h"

namespace qorva {

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  pos_ = end_ = 0;
  eof_ = failed_ = false;
  return file_ != nullptr;
}

void TextFileReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool TextFileReader::Fill() {
  if (file_ == nullptr || eof_) return false;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  pos_ = 0;
  if (end_ == 0) {
    eof_ = true;
    failed_ = std::ferror(file_) != 0;
    return false;
  }
  return true;
}

bool TextFileReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ >= end_ && !Fill()) return any;
    any = true;
    std::size_t start = pos_;
    while (pos_ < end_ && buffer_[pos_] != '\n' && buffer_[pos_] != '\r') ++pos_;
    line.append(buffer_.data() + start, pos_ - start);
    if (pos_ >= end_) continue;
    char ended = buffer_[pos_++];
    if (ended == '\r') {
      // A CR followed by LF is one line end, even across a block border.
      if (pos_ >= end_) Fill();
      if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

}  // namespace qorva
