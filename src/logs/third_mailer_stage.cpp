/*
 * Rewrites one log line at a time into the wording of a T-Mail line, built from the caller's
 * pattern texts. RewriteThirdMailerLine hands the line to RewriteText, which tests the mark in
 * column 1 and the text from column 24 in a fixed order and leaves calls and file transfers to
 * CallLine and FileLine. A kept text gets a stamp in front; a dropped one gives an empty string.
 * The remote's address and the FTS-0001 text must outlast their own lines, so they stay in the
 * caller's ThirdMailerState until replaced or cleared.
 */
#include "logs/third_mailer_stage.h"

#include <optional>

#include "core/text.h"
#include "logs/line_clock.h"
#include "logs/tmail_patterns.h"

namespace qorva {
namespace {

constexpr std::size_t kTextStart = 23;  // the text starts in column 24

std::string_view From(std::string_view text, std::size_t pos) {
  // substr throws when pos lies past the end, so a short line gives an empty view instead.
  return pos >= text.size() ? std::string_view{} : text.substr(pos);
}

bool Begins(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "Calling ADDR ...: ..." as a T-Mail call line whose colon is gone, so that
// the call waits for the modem's answer, with a comma behind the address.
std::string CallLine(const std::string& calling, std::string_view text) {
  std::string built = calling + std::string(From(text, 7));
  // With a phone number, " 2:5020/1 [123]: Attempt 1" becomes " 2:5020/1, [123] Attempt 1".
  // Without one, " 2:5020/1: Attempt 1" becomes " 2:5020/1, [0] Attempt 1"; the blank in ": "
  // keeps the colon inside the address from matching.
  std::size_t bracketColon = built.find("]:");
  if (bracketColon != std::string::npos) {
    built.erase(bracketColon + 1, 1);
  } else {
    std::size_t colon = built.find(": ");
    if (colon != std::string::npos) built.replace(colon, 1, " [0]");
  }
  std::size_t bracket = built.find(" [");
  if (bracket != std::string::npos) built.insert(bracket, ",");
  return built;
}

// A file transfer line (mark "+" or "-") as a T-Mail ZModem, Hydra or Janus
// file line: protocol letter, direction, "-", the two characters behind the
// protocol code, then name, size and the rest.
std::string FileLine(const std::string& cancelMark, std::string_view text) {
  std::string_view code = text.substr(0, 3);
  char letter = 'Z';
  std::string extra;
  // "ZMO16 S" gives "ZS-16,1k", and "HYD" or "JAN" keeps its own first letter. Any other code goes
  // out as Z with no extra.
  if (code == "DZA") {
    extra = ",Dir,8k";
  } else if (code == "ZAP") {
    extra = ",Zap,8k";
  } else if (code == "ZMO") {
    extra = ",1k";
  } else if (code == "HYD" || code == "JAN") {
    letter = text[0];
  }
  static const CharSet kComma = MakeCharSet(",");
  std::size_t pos = 11;
  std::string name = NextWord(text, pos, kComma);
  // Steps over the comma the word stopped at.
  pos += 1;
  std::string size = NextWord(text, pos, kComma);
  pos += 1;
  std::string built = std::string(1, letter) + std::string(From(text, 6).substr(0, 1)) + "-" +
                      std::string(From(text, 3).substr(0, 2)) + extra + " " + name + " " + size +
                      " " + std::string(From(text, pos));

  std::size_t cancelled = built.find(" cancelled at ");
  if (cancelled != std::string::npos) {
    // 14 is the length of " cancelled at ". The cut at the first colon is made only for cancelled
    // transfers, since others carry their time behind a colon.
    built.replace(cancelled, 14, cancelMark);
    std::size_t colon = built.find(':');
    if (colon != std::string::npos) built.resize(colon);
  }
  // A transfer logged with no time counts as one second.
  std::size_t zeroTime = built.find(": 0:00,");
  if (zeroTime != std::string::npos) built.replace(zeroTime, 7, ": 0:01,");
  return built;
}

// The rewritten text of a line, or nothing when the line is dropped.
std::optional<std::string> RewriteText(ThirdMailerState& state, const TmailPatterns& patterns,
                                       std::string_view line) {
  auto pattern = [&](int number) -> const std::string& {
    return patterns.text[static_cast<std::size_t>(number)];
  };
  char mark = line.empty() ? ' ' : line[0];
  std::string_view text = From(line, kTextStart);
  static const CharSet kWordEnds = MakeCharSet(" \t,@");
  static const CharSet kBlanks = MakeCharSet(" \t");

  // The first match wins, so these texts are tried before the file marks: a "+" line that begins
  // with "Calling" is a call, not a file.
  if (Begins(text, "Password protected session")) return pattern(kPatProtected);
  if (Begins(text, "Sysop")) return pattern(kPatSysop) + std::string(From(line, 29));
  // Column 38 is the text start, 23, plus the 15 characters of "Incoming call: ".
  if (Begins(text, "Incoming call: ")) return pattern(kPatIncomingCall) + std::string(From(line, 38));
  if (Begins(text, "Outgoing call: ")) return pattern(kPatOutgoingCall) + std::string(From(line, 38));
  if (mark == '>') return "\xFE " + std::string(text);
  if (Begins(text, "Answering. Waiting for carrier.")) return pattern(kPatIncomingCall) + " CONNECT 1";
  if (Begins(text, "RING detected") || Begins(text, "Ring #")) return pattern(kPatRing) + " [RING]";
  if (Begins(text, "ReceiverSync: ExternMail")) return pattern(kPatRunning);
  if (Begins(text, "Human caller")) return pattern(kPatHumanCaller);
  if (Begins(text, "Process finished")) return pattern(kPatReturned) + std::string(From(line, 55));
  if (Begins(text, "Password mismatch") || Begins(text, "Password error"))
    return pattern(kPatPasswordMismatch);
  if (Begins(text, "Main address")) {
    std::size_t pos = 11;
    return pattern(kPatUnlisted) + NextWord(text, pos, kWordEnds);
  }
  if (Begins(text, "Calling")) return CallLine(pattern(kPatCalling), text);
  if (Begins(text, "Call cancelled") || Contains(text, "rings, no answer"))
    return pattern(kPatModem) + "NO CARRIER>";
  if (Begins(text, "Remote address")) {
    // Stored as a finished line head, so that the software text only has to be appended. An
    // FTS-0001 text seen earlier completes it at once; otherwise the line is dropped and "Remote
    // software" completes it later.
    state.pendingAddress = std::string(From(line, 39)) + ", " + pattern(kPatUsing) + " ";
    if (state.pendingFts.empty()) return std::nullopt;
    return state.pendingAddress + state.pendingFts;
  }
  if (Begins(text, "FTS-0001")) {
    state.pendingFts = std::string(text);
    return std::nullopt;
  }
  if (Begins(text, "Remote software")) return state.pendingAddress + std::string(From(line, 40));
  if (mark == '+' || mark == '-') {
    if (text.empty()) return std::nullopt;
    return FileLine(pattern(kPatCancelFirst), text);
  }
  if (Begins(text, "Establishing")) {
    std::size_t pos = 13;
    return pattern(kPatHandshake) + " EMSI, protocol: " + NextWord(text, pos, kBlanks) + ",";
  }
  if (Begins(text, "Handshake failed") || Begins(text, "Timeout. No carrier.") ||
      Begins(text, "Answer cancelled"))
    return pattern(kPatHandshakeFailure);
  // Must come before the shorter "External mailer session", which would match this line too.
  if (Begins(text, "External mailer session completed")) return pattern(kPatReturned);
  if (Begins(text, "External mailer session")) return pattern(kPatDetected);
  if (mark == '=' && (Begins(text, "NO ") || Begins(text, "BUSY") || Contains(text, "CARRIER") ||
                      Contains(text, "CONNECT")))
    return pattern(kPatModem) + std::string(text) + ">";
  return std::nullopt;
}

}  // namespace

// Rewriting never empties these texts itself, so without this call one session's address would be
// joined to the software of the next.
void ClearThirdMailerPending(ThirdMailerState& state) {
  state.pendingAddress.clear();
  state.pendingFts.clear();
}

std::string RewriteThirdMailerLine(ThirdMailerState& state, const TmailPatterns& patterns,
                                   std::string_view line) {
  std::optional<std::string> text = RewriteText(state, patterns, line);
  if (!text) return {};
  char stamp[kStampLength];
  // The limit covers stamp and text together, so a long text loses its end, never its date.
  return Cut(std::string(MailerStamp(line, stamp)) + *text, kMaxText);
}

}  // namespace qorva
