#pragma once
// The T-Mail parser: turns a T-Mail log line "dd/mm hh:mm:ss text" into the
// event it stands for, using the T-Mail pattern texts (built in or taken
// from T-Mail's language file). It keeps no session state; only the start
// of the day of the last date it met, so that a line's time is counted
// once per day.
#include <cstdint>
#include <string>
#include <string_view>

#include "logs/line_clock.h"
#include "logs/log_events.h"
#include "platform/platform.h"

namespace qorva {

// The time stamp in front of a T-Mail line's text ("DD MMM HH:MM:SS ").
inline constexpr std::size_t kTmailPrefixLength = kStampLength;

struct ConfigState;
struct TmailPatterns;

class TmailParser {
 public:
  // `clock` gives the year of the year-less lines; when it starts another
  // file the caller calls ForgetDate.
  TmailParser(const TmailPatterns& patterns, const ConfigState& config, DateClock& clock)
      : patterns_(patterns), config_(config), clock_(clock) {}

  // Fills `event` from the line; false when the line is no T-Mail line
  // (too short or not starting with a date). `event.failure` views `line`.
  bool Feed(std::string_view line, LogEvent& event);

  // True when the line may be a T-Mail one: long enough and starting with
  // a day's digit. Feed takes no other line.
  static bool MayTake(std::string_view line) {
    return line.size() > kTmailPrefixLength + 1 && line[0] >= '0' && line[0] <= '3';
  }

  // Drops the cached day (the clock started another file).
  void ForgetDate() { clock_.Forget(); }

 private:
  int FindPattern(std::string_view text, std::size_t& p) const;
  std::string_view Folded(std::string_view raw);
  void Handshake(std::string_view text, std::size_t p, LogEvent& event);
  void File(int pattern, std::string_view line, std::string_view text, std::size_t p, LogEvent& event);

  const TmailPatterns& patterns_;
  const ConfigState& config_;
  LineClock clock_;
  std::string text_;  // the text proper of the line in hand lower-cased, when its words are read
};

// The address a word names, the section's default zone completing it;
// false when the word is no address.
bool ReadAddressWord(const ConfigState& config, std::string_view word, FtnAddress& address);

// A call attempt: the address called (the word from `p` on), and whether
// and how the call ended on the same line ("...: result"). `text` is
// lower-cased and begins with the seven characters of the call's word.
void ReadCall(const ConfigState& config, std::string_view text, std::size_t p, LogEvent& event);

// The readers of figures that T-Mail's lines share with the other mailers'
// (`text` lower-cased where it holds words):
// Link speed of a connection: the word behind "connect" or "carrier" (or
// behind a "tx" mark) anywhere in `text`, else the word at `p`; "tcp/ip"
// and "binkp" stand for their own speeds, a word without digits for 300.
int32_t ReadLinkSpeed(std::string_view text, std::size_t p);
// A session's figures "addr, bytes received/sent, time h:mm:ss", the
// address beginning at `p` + 1.
void ReadSummary(const ConfigState& config, std::string_view text, std::size_t p, LogEvent& event);
// The protocol a handshake names.
void ReadProtocol(std::string_view word, LogEvent& event);
// A file's names from the name as read (lower-cased) and as the log shows it.
void ReadFileName(std::string_view asRead, std::string_view shown, LogEvent& event);
// A file's figures from the size word at `p` on: "SIZE [(OFFSET)] ok: M:SS,
// RATE" for a file moved, another word for one that was not.
void ReadFileFigures(std::string_view text, std::size_t p, LogEvent& event);

// Time of a T-Mail line "dd/mm hh:mm:ss ..." read on its own: the date
// clock's year for a line of the live log (core/date_clock.h).
int32_t LineTime(std::string_view line, const LocalDateTime& today);

// Applies the `twitinfo` editing rules to a sysop name or mailer text.
std::string ApplyTwitInfo(std::string_view rules, std::string_view text);

struct SectionSettings;

// True when the remote's sysop and mailer are read from the log: a report
// shows them, or the archive keeps them whatever the reports.
bool KeepsRemoteTexts(const SectionSettings& settings);

}  // namespace qorva
