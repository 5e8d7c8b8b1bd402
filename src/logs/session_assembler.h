#pragma once
// The session assembler: folds the events of the mailer parsers into
// session and file records and hands them to the sink. It knows nothing of
// lines or mailers' texts.
#include <cstdint>
#include <string>

#include "logs/log_events.h"
#include "logs/records.h"

namespace qorva {

class SessionSink;

class SessionAssembler {
 public:
  // Every session and file goes to `sink`, whatever the reports: the sink
  // keeps what it needs.
  explicit SessionAssembler(SessionSink& sink) : sink_(sink) {}

  // Folds one event in. Returns how many sessions it ended (0 to 2): an
  // event may end the session in hand and start, or even end, the next.
  int Feed(const LogEvent& event);

  // Ends the session in hand at the end of the log (also an empty one).
  void Finish();

  // Sessions handed to the sink so far.
  int64_t Found() const { return found_; }

  // What the log said when the session in hand failed, as its line wrote
  // it; empty while it has not failed.
  const std::string& FailureText() const { return failureText_; }

 private:
  // What an event did: the session goes on, it ended, it ended and the
  // event starts the next one, or the event is to be taken once more.
  enum class Step { kGoOn, kEnd, kEndAndAgain, kAgain };
  Step Take(const LogEvent& event, bool again);
  Step Act(const LogEvent& event, bool again);
  void Fail(const LogEvent& event);
  void SetRemoteAddress(const LogEvent& event);
  void LinkSpeed(const LogEvent& event, bool onLine);
  bool Call(const LogEvent& event);
  void File(const LogEvent& event);
  void LateFile(const LogEvent& event);
  Step Running(const LogEvent& event);
  bool Returned(EventKind kind);
  void End();

  SessionSink& sink_;
  int64_t found_ = 0;

  // The session in hand.
  SessionRecord record_;
  int32_t oldEnd_ = 0;  // endTime before the event in hand
  bool failed_ = false;
  bool complete_ = false;
  bool awaitingModem_ = false;
  bool connected_ = false;
  bool ringSeen_ = false;
  bool linked_ = false;  // a connection or the session's figures were taken
  bool onlineIsSession_ = false;  // the whole session counts as time on line
  bool detected_ = false;
  int detectedCount_ = 0;
  bool humanDone_ = false;
  bool requestRunning_ = false;
  std::string failureText_;
};

}  // namespace qorva
