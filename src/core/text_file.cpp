#include "core/text_file.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "platform/safe_files.h"

namespace qorva {

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(const std::string& path, std::size_t maxLine) {
  Close();
  maxLine_ = maxLine;
  pos_ = end_ = 0;
  eof_ = failed_ = false;
  return OpenInput(path, fd_) == 0;
}

void TextFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TextFileReader::Fill() {
  if (fd_ < 0 || eof_) return false;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  pos_ = 0;
  end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n <= 0) {
    eof_ = true;
    failed_ = n < 0;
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
