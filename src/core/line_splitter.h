#pragma once
// Lines of a byte stream read block by block. A line ends at CR LF, LF, or
// CR alone, so files written on DOS, Linux and old Macs read the same; a
// CR LF split between two blocks is still one line end.
#include <cstddef>
#include <string_view>

namespace qorva {

class LineSplitter {
 public:
  // Splits `block`, the next bytes of the stream. `text(bytes)` gets the
  // bytes of the current line as they come (a line may come in several
  // parts, or in none when it is empty); `end(ending)` is called at every
  // line end with "\r\n", "\n" or "\r", and returns false to stop there. A
  // CR that is the block's last byte waits for the next block (or Finish)
  // to know whether an LF follows. Gives back the bytes of `block` used:
  // all of them, or those up to the line end that stopped it.
  template <typename Text, typename End>
  std::size_t Feed(std::string_view block, Text&& text, End&& end) {
    std::size_t i = 0;
    if (pendingCr_ && !block.empty()) {
      pendingCr_ = false;
      const bool withLf = block[0] == '\n';
      if (withLf) ++i;
      if (!end(std::string_view(withLf ? "\r\n" : "\r"))) return i;
    }
    while (i < block.size()) {
      std::size_t stop = i;
      while (stop < block.size() && block[stop] != '\n' && block[stop] != '\r') ++stop;
      if (stop > i) text(block.substr(i, stop - i));
      if (stop == block.size()) return stop;
      if (block[stop] == '\r' && stop + 1 == block.size()) {
        pendingCr_ = true;
        return block.size();
      }
      const bool crLf = block[stop] == '\r' && block[stop + 1] == '\n';
      const std::string_view ending = block[stop] == '\n' ? "\n" : crLf ? "\r\n" : "\r";
      i = stop + ending.size();
      if (!end(ending)) return i;
    }
    return i;
  }

  // The end of the stream: a CR still waiting ends its line (`end("\r")`).
  // True when it did.
  template <typename End>
  bool Finish(End&& end) {
    if (!pendingCr_) return false;
    pendingCr_ = false;
    end(std::string_view("\r"));
    return true;
  }

 private:
  bool pendingCr_ = false;
};

}  // namespace qorva
