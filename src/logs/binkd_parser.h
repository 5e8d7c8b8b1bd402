#pragma once
// The BinkD parser: each BinkD line names the process that wrote it, and
// the lines of several sessions interleave. The events of a process's lines
// are held in its slot until its session ends; then they are handed on in
// the order they were logged, as if the log had held the session's lines
// one after the other. The text behind the process number is taken by the
// first row of a table (prefix, test, handler) that fits it. The slots are
// the parser's own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "logs/log_events.h"
#include "platform/platform.h"

namespace qorva {

class DateClock;
class ScanDiagnostics;
struct ConfigState;

// The text table as its check reads it: the number of rows, a row's sample
// line, and the row that takes a line (-1 for none, -2 for a line that names
// an unknown host: a call no one answered, whatever its text).
std::size_t BinkdTextRows();
std::string_view BinkdTextSample(std::size_t row);
int BinkdTextRowOf(std::string_view line);

class BinkdParser {
 public:
  // `clock` gives the year of the year-less lines (see LineClock).
  BinkdParser(const ConfigState& config, DateClock& clock, ScanDiagnostics& diagnostics);
  ~BinkdParser();
  BinkdParser(const BinkdParser&) = delete;
  BinkdParser& operator=(const BinkdParser&) = delete;

  // Takes one BinkD line (any length); the events of a session it ends go
  // to `out`.
  void Feed(std::string_view line, EventTaker& out);

  // At the end of a log: the sessions still open there (their process died,
  // or the log was read while they ran) are handed on as failed sessions
  // with what they logged so far, files under way counted as failed
  // transfers. Connections of the server manager that no session took over
  // stay. Returns true when events were handed on.
  bool EndOpenSessions(EventTaker& out);

  // Writes what the slots still hold to the self-log and forgets it.
  void ReportLeftovers();

  // Slots written to the self-log so far (left over, or evicted past the
  // bounds on what is held).
  int64_t Reported() const;

  // Drops the cached day (the clock started another file).
  void ForgetDate();

  // Slots claimed (sessions open or connections waiting for their session).
  std::size_t HeldSlots() const;
  // True when a scan may start behind a line of time `now`: no session is
  // open, and no connection of the server manager may still be taken over.
  bool Settled(int32_t now) const;

  // The events held for sessions still open, slot by slot, and their number.
  void ForEachHeld(const std::function<void(const LogEvent&)>& visit) const;
  std::size_t HeldEvents() const;

  struct State;  // the slots and what the line in hand was found to be

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qorva
