/*
 * Hands out a file's lines from a block buffer. ReadLine feeds the unread part, `pos_` to `end_`,
 * to the line splitter and calls Fill when it is used up, so a line may span several blocks.
 */
#include "core/text_file.h"

#include <string_view>

#include "platform/safe_files.h"

namespace qorva {

TextFileReader::~TextFileReader() { Close(); }

bool TextFileReader::Open(const std::string& path, std::size_t maxLine) {
  Close();
  maxLine_ = maxLine;
  lines_ = LineSplitter();
  pos_ = end_ = 0;
  eof_ = failed_ = false;
  error_ = OpenInput(path, file_);
  return error_ == 0;
}

void TextFileReader::Close() { file_.Close(); }

bool TextFileReader::Fill() {
  if (!file_.IsOpen() || eof_) return false;
  std::size_t got = 0;
  const int err = file_.Read(buffer_.data(), buffer_.size(), got);
  pos_ = 0;
  end_ = got;
  // No bytes means the end or an error, and only `err` tells which; either way `eof_` stops
  // further reads.
  if (got == 0) {
    eof_ = true;
    failed_ = err != 0;
    if (failed_) error_ = err;
    return false;
  }
  return true;
}

bool TextFileReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  bool ended = false;
  const auto addText = [this, &line](std::string_view text) {
    if (line.size() < maxLine_) line.append(text.substr(0, maxLine_ - line.size()));
  };
  // Returning false stops the splitter after one line; the rest of the block waits for the next
  // call.
  const auto endLine = [&ended](std::string_view) {
    ended = true;
    return false;
  };
  for (;;) {
    // A CR at the very end of the file ends the line it closes.
    if (pos_ >= end_ && !Fill()) return lines_.Finish(endLine) || any;
    // Lets a last line without a line end still be returned.
    any = true;
    pos_ += lines_.Feed(std::string_view(buffer_.data() + pos_, end_ - pos_), addText, endLine);
    if (ended) return true;
  }
}

}  // namespace qorva
