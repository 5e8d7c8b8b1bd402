#pragma once
// The third mailer's parser: lines of its family (tag "GPM" in columns 19
// to 21) each give at most one event; only the remote's address waits until
// its software is known. The figures common with T-Mail's lines are read by
// the T-Mail parser's readers.
#include <string>
#include <string_view>

#include "logs/line_clock.h"
#include "logs/log_events.h"
#include "platform/platform.h"

namespace qorva {

struct ConfigState;

// The text table as its check reads it: the number of rows, a row's sample
// line, and the row that takes a line (-1 for none).
std::size_t ThirdMailerTextRows();
std::string_view ThirdMailerTextSample(std::size_t row);
int ThirdMailerTextRowOf(std::string_view line);

class ThirdMailerParser {
 public:
  // `clock` gives the year of the year-less lines (see LineClock).
  ThirdMailerParser(const ConfigState& config, DateClock& clock) : config_(config), clock_(clock) {}

  // Fills `event` from the line; false when the line gives none.
  bool Feed(std::string_view line, LogEvent& event);

  // A session ended: the address and FTS-0001 texts waiting for the next
  // line of their session are dropped.
  void SessionEnded();

  // Drops the cached day (the clock started another file).
  void ForgetDate() { clock_.Forget(); }

 private:
  friend struct ThirdMailerRows;

  // Hands the line to the row of the text table that takes it.
  bool Take(char mark, std::string_view line, std::string_view text, LogEvent& event);
  // What the rows do with the lines they take: true when it gave an event.
  bool Sysop(std::string_view line, std::string_view text, LogEvent& event);
  bool Connect(std::string_view line, std::string_view text, LogEvent& event);
  bool Summary(std::string_view line, std::string_view text, LogEvent& event);
  bool Answering(std::string_view line, std::string_view text, LogEvent& event);
  bool ExternMail(std::string_view line, std::string_view text, LogEvent& event);
  bool Calling(std::string_view line, std::string_view text, LogEvent& event);
  bool NoAnswer(std::string_view line, std::string_view text, LogEvent& event);
  bool RemoteAddress(std::string_view line, std::string_view text, LogEvent& event);
  bool Fts(std::string_view line, std::string_view text, LogEvent& event);
  bool RemoteSoftware(std::string_view line, std::string_view text, LogEvent& event);
  bool FileLine(std::string_view line, std::string_view text, LogEvent& event);
  bool Establishing(std::string_view line, std::string_view text, LogEvent& event);
  bool HandshakeFailure(std::string_view line, std::string_view text, LogEvent& event);
  bool Modem(std::string_view line, std::string_view text, LogEvent& event);
  void Address(std::string_view address, std::string_view software, LogEvent& event) const;
  void Call(std::string_view text, LogEvent& event);
  void File(std::string_view text, LogEvent& event);

  const ConfigState& config_;
  LineClock clock_;
  bool addressPending_ = false;
  std::string pendingAddress_;  // the remote's address, waiting for its software
  std::string pendingFts_;      // text of the last "FTS-0001" line
  std::string work_;            // a text being read
};

}  // namespace qorva
