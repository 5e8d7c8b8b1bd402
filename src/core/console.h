#pragma once
// Console output: code page 866 text on standard output, converted into the
// character set of the locale (ConsoleCharset).
//
// On a terminal, progress is drawn in place with backspaces and carriage
// returns. Anywhere else (a pipe, a file, the mail a scheduler sends) the
// console keeps the line being drawn to itself and writes it once, in its
// final state, when it ends: the reader sees the same lines without the
// control characters.
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/console_charset.h"
#include "platform/streams.h"

namespace qorva {

inline constexpr char kCheckMark = static_cast<char>(251);  // "√" in code page 866

class Console {
 public:
  // `out` is not owned. A new console draws in place and writes code page
  // 866 unchanged; main() sets both from the environment.
  explicit Console(std::FILE* out = StandardOutput());
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Flush();
  // Ends a line left open with the cursor behind its text, so that what
  // follows starts on a line of its own.
  void EndLine();

  void SetCharset(ConsoleCharset charset) { charset_ = std::move(charset); }
  // True: draw in place (a terminal). False: each line once, finished.
  void SetInPlace(bool inPlace);
  void SetStream(std::FILE* out) { out_ = out; }
  std::FILE* Stream() const { return out_; }

  // Which finished lines reach the stream: all of them, only the warnings
  // and errors ("[?] " lines; a quiet run for a scheduler that mails what
  // it prints), or none (a check that shows its own summary). Anything but
  // all writes each line once, finished.
  enum class Shown { kAll, kWarnings, kNone };
  void SetShown(Shown shown);
  Shown shown() const { return shown_; }
  // Every "[?] " line also goes to the error stream as "qorva: " + text
  // (main turns it on; a fatal error turns it off, since its reason ends
  // the error stream anyway).
  void SetCopyWarnings(bool copy) { copyWarnings_ = copy; }
  // Keeps the text of every "[?] " line from now on.
  void CollectWarnings() { collecting_ = true; }
  const std::vector<std::string>& Warnings() const { return warnings_; }
  void SetErrorStream(std::FILE* err) { err_ = err; }

  // Writes "qorva: " + text as a line on standard error, after everything
  // written to standard output so far.
  void WriteError(std::string_view text);
  // The text of the last "[?] " line, without the mark: what went wrong
  // when a step ends the run without a text of its own.
  const std::string& LastWarning() const { return lastWarning_; }

  // Cursor hiding uses terminal escape sequences, only on a terminal.
  void HideCursor(bool isTerminal);
  // Shows the cursor again if it was hidden. It uses nothing but write(2)
  // and an atomic flag, so a signal handler may call it.
  void RestoreCursor();

 private:
  void Emit(std::string_view bytes);
  void Draw(std::string_view text);
  void NoteLine(std::string_view text);

  std::FILE* out_;
  std::FILE* err_ = StandardError();
  ConsoleCharset charset_;
  bool inPlace_ = true;
  std::string line_;           // the line being drawn, as it shows now
  std::size_t column_ = 0;     // where the next byte lands on it
  std::string converted_;
  std::string lastWarning_;
  Shown shown_ = Shown::kAll;
  bool copyWarnings_ = false;
  bool collecting_ = false;
  std::vector<std::string> warnings_;
  std::atomic<bool> cursorHidden_{false};
  int cursorFd_ = -1;          // where the cursor was hidden
};

}  // namespace qorva
