#include "core/console.h"

#include "platform/files.h"
#include "platform/safe_files.h"
#include "platform/streams.h"

namespace qorva {
namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kWarningMark = "[?] ";

}  // namespace

Console::Console(std::FILE* out) : out_(out) {}

Console::~Console() {
  // A line still being drawn when the program ends is not lost.
  if (!inPlace_ && !line_.empty()) Draw("\n");
  Flush();
}

void Console::SetInPlace(bool inPlace) {
  if (!inPlace_ && !line_.empty()) Draw("\n");
  inPlace_ = inPlace;
}

void Console::Emit(std::string_view bytes) {
  if (out_ == nullptr || bytes.empty()) return;
  converted_.clear();
  charset_.Convert(bytes, converted_);
  WriteToStream(out_, converted_);
}

void Console::SetShown(Shown shown) {
  if (shown != Shown::kAll) SetInPlace(false);
  shown_ = shown;
}

void Console::NoteLine(std::string_view text) {
  if (!text.starts_with(kWarningMark)) return;
  lastWarning_.assign(text.substr(kWarningMark.size()));
  if (collecting_) warnings_.push_back(lastWarning_);
  if (copyWarnings_) WriteError(lastWarning_);
}

// Follows the cursor over the line as a terminal would: a carriage return
// goes back to the start, a backspace one place left, anything else is
// written over what stands at the cursor.
void Console::Draw(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      const bool shown = shown_ == Shown::kAll ||
                         (shown_ == Shown::kWarnings && std::string_view(line_).starts_with(kWarningMark));
      if (!inPlace_ && shown) {
        std::size_t end = line_.find_last_not_of(' ');
        line_.resize(end == std::string::npos ? 0 : end + 1);
        line_ += '\n';
        Emit(line_);
        line_.pop_back();
      }
      const std::string finished = std::move(line_);
      line_.clear();
      column_ = 0;
      NoteLine(finished);
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\b') {
      if (column_ > 0) --column_;
    } else {
      if (column_ < line_.size()) {
        line_[column_] = c;
      } else {
        line_ += c;
      }
      ++column_;
    }
  }
}

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  Draw(text);
  if (inPlace_) Emit(text);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\n");
  // Lines are the unit the sysop watches; in-place progress is flushed by
  // the code that draws it.
  Flush();
}

void Console::EndLine() {
  // A cursor brought back to the start of the line is meant to have the
  // next text written over the line.
  if (column_ > 0) WriteLine();
}

void Console::Flush() {
  if (out_ != nullptr) FlushStream(out_);
}

void Console::WriteError(std::string_view text) {
  if (!line_.empty()) WriteLine();
  Flush();
  if (err_ == nullptr) return;
  std::string line;
  charset_.Convert("qorva: ", line);
  charset_.Convert(text, line);
  line += '\n';
  WriteToStream(err_, line);
  FlushStream(err_);
}

void Console::HideCursor(bool isTerminal) {
  if (!isTerminal || cursorHidden_ || out_ == nullptr) return;
  WriteToStream(out_, kHideCursor);
  FlushStream(out_);
  cursorFd_ = StreamDescriptor(out_);
  cursorHidden_ = true;
}

void Console::RestoreCursor() {
  if (!cursorHidden_.exchange(false)) return;
  if (cursorFd_ >= 0) {
    // Nothing more can be done about a console that is gone.
    WriteAllBytes(cursorFd_, kShowCursor.data(), kShowCursor.size());
  } else if (out_ != nullptr) {
    WriteToStream(out_, kShowCursor);
    FlushStream(out_);
  }
}

}  // namespace qorva
