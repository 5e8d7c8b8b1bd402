#pragma once
// What a subsystem needs to speak to the sysop: the texts of the language
// file, the console, the program's own log, and the ways a run ends early.
// Subsystems take a Diagnostics& instead of the whole run; the run's own
// implementation (RunDiagnostics) writes through its console, self-log and
// catalogue, a test may put a recording one in its place.
#include <string_view>

#include "core/fatal.h"

namespace qorva {

struct MessageCatalogue;

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  // The texts of the language file in use.
  virtual const MessageCatalogue& Catalogue() const = 0;

  // Text on the console as it stands (progress marks with their
  // backspaces), and a whole line.
  virtual void Show(std::string_view text) = 0;
  virtual void ShowLine(std::string_view text) = 0;
  // Puts what was shown on the terminal now (a counter drawn in place
  // while the run waits).
  virtual void Flush() {}

  // True when self-log lines of this level are written.
  virtual bool Noting(int level) const = 0;
  // A self-log line of the level (0 nothing ... 4 debug).
  virtual void Note(int level, std::string_view text) = 0;

  // Ends the run with catalogue entry `entry` as the error, or with a text
  // of its own (cut to 255 characters); the help hint follows, exit code 1.
  [[noreturn]] void Fail(int entry) {
    FailWith(entry);
    throw FatalExit{1};
  }
  [[noreturn]] void Fail(std::string_view text) {
    FailWith(text);
    throw FatalExit{1};
  }
  // Ends the run at once on an input/output failure no rule handles:
  // "[?] " + what + ": #" + the DOS error number, which is the exit code.
  [[noreturn]] void EndOnIoFailure(std::string_view what, int dosError) {
    EndWith(what, dosError);
    throw FatalExit{dosError > 0 && dosError < 256 ? dosError : 1};
  }
  // Ends the run at a safe point when a stop signal arrived.
  virtual void Poll() = 0;

 private:
  // Say why the run ends and end it (throw FatalExit); should one return,
  // the calls above still end the run.
  virtual void FailWith(int entry) = 0;
  virtual void FailWith(std::string_view text) = 0;
  virtual void EndWith(std::string_view what, int dosError) = 0;
};

}  // namespace qorva
