#include "core/text_file.h"

#include <algorithm>

#include "platform/safe_files.h"

namespace qorva {

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(const std::string& path, std::size_t maxLine) {
  Close();
  maxLine_ = maxLine;
  pos_ = end_ = 0;
  eof_ = failed_ = false;
  return OpenInput(path, file_) == 0;
}

void TextFileReader::Close() { file_.Close(); }

bool TextFileReader::Fill() {
  if (!file_.IsOpen() || eof_) return false;
  std::size_t got = 0;
  const int err = file_.Read(buffer_.data(), buffer_.size(), got);
  pos_ = 0;
  end_ = got;
  if (got == 0) {
    eof_ = true;
    failed_ = err != 0;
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
    if (line.size() < maxLine_) line.append(buffer_.data() + start, std::min(pos_ - start, maxLine_ - line.size()));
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
