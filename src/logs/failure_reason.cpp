#include "logs/failure_reason.h"

#include <array>

#include "core/cp866.h"
#include "core/text.h"
#include "logs/records.h"

namespace qorva {

namespace {

struct Phrase {
  std::string_view text;  // lower case
  FailureReason reason;
};

// In the order they are tried: a detailed phrase before a general one that
// may stand in the same line (a T-Mail handshake failure may carry a
// detailed text behind it, a refused connection stands behind the modem's
// "no answer").
constexpr std::array kPhrases = {
    // binkd: "`PWD': incorrect password", "Bad password", "rerror: Bad
    // password", "unexpected password from the remote: `PWD'";
    // T-Mail: "Password mismatch: received ...".
    Phrase{"incorrect password", FailureReason::kWrongPassword},
    Phrase{"bad password", FailureReason::kWrongPassword},
    Phrase{"unexpected password from the remote", FailureReason::kWrongPassword},
    Phrase{"password mismatch", FailureReason::kWrongPassword},
    Phrase{"invalid password", FailureReason::kWrongPassword},
    Phrase{"wrong password", FailureReason::kWrongPassword},
    // binkd 0.9/1.0 "HOST: unknown host", 1.1 "getaddrinfo failed: Name or
    // service not known (-2)" and "HOST, getaddrinfo error: ...".
    Phrase{"unknown host", FailureReason::kUnknownHost},
    Phrase{"getaddrinfo", FailureReason::kUnknownHost},
    Phrase{"name or service not known", FailureReason::kUnknownHost},
    Phrase{"name resolution", FailureReason::kUnknownHost},
    Phrase{"host not found", FailureReason::kUnknownHost},
    // binkd "connection to HOST failed: Connection refused".
    Phrase{"connection refused", FailureReason::kConnectionRefused},
    Phrase{"refused connection", FailureReason::kConnectionRefused},
    // "... failed: No route to host", "Network is unreachable": the call
    // found no one to take it either.
    Phrase{"no route to host", FailureReason::kConnectionRefused},
    Phrase{"is unreachable", FailureReason::kConnectionRefused},
    // binkd "no AKAs in common domains or all AKAs are busy", "called ADDR,
    // but remote has no such AKA", "Remote has no needed AKA".
    Phrase{"no akas in common", FailureReason::kNoCommonAddress},
    Phrase{"has no such aka", FailureReason::kNoCommonAddress},
    Phrase{"has no needed aka", FailureReason::kNoCommonAddress},
    Phrase{"all akas was removed", FailureReason::kNoCommonAddress},
    Phrase{"no common address", FailureReason::kNoCommonAddress},
    // binkd "got M_BSY: Too many servers", "too many servers" (maxservers
    // reached), "Secure AKA ADDR busy, drop the session",
    // "ADDR busy, skipping"; the modem's "BUSY"; the third mailer's "BUSY".
    Phrase{"m_bsy", FailureReason::kRemoteBusy},
    Phrase{"too many servers", FailureReason::kRemoteBusy},  // the answering side's own
    Phrase{"busy", FailureReason::kRemoteBusy},
    Phrase{"already in session", FailureReason::kRemoteBusy},
    Phrase{"already has a session", FailureReason::kRemoteBusy},
    // binkd "timeout!", "connection to HOST failed: Connection timed out";
    // the modem's "NO ANSWER"; the third mailer's "Timeout. No carrier.".
    Phrase{"timed out", FailureReason::kTimeout},
    Phrase{"timeout", FailureReason::kTimeout},
    Phrase{"no answer", FailureReason::kTimeout},
    // binkd "recv: connection closed by foreign host", "recv: Connection
    // reset by peer", "send: Broken pipe"; the modem's "NO CARRIER".
    Phrase{"closed by foreign host", FailureReason::kHungUp},
    Phrase{"connection reset", FailureReason::kHungUp},
    Phrase{"broken pipe", FailureReason::kHungUp},
    Phrase{"connection closed", FailureReason::kHungUp},
    Phrase{"connection lost", FailureReason::kHungUp},
    Phrase{"carrier lost", FailureReason::kHungUp},
    Phrase{"no carrier", FailureReason::kHungUp},
    Phrase{"hung up", FailureReason::kHungUp},
    // binkd "got signal #15."; T-Mail "Restoring from crash" (it was cut off
    // in the middle of the session) and "Exiting with errorlevel" during one.
    Phrase{"got signal", FailureReason::kKilled},
    Phrase{"restoring from crash", FailureReason::kKilled},
    Phrase{"exiting with errorlevel", FailureReason::kKilled},
    Phrase{"killed", FailureReason::kKilled},
    // T-Mail "zs-1k NAME SIZE cancelled at pos N": a file cut off under way.
    Phrase{"cancelled at pos", FailureReason::kKilled},
    // T-Mail "Handshake failure."; the third mailer's "Handshake failed".
    Phrase{"handshake fail", FailureReason::kHandshakeFailed},
};

bool ContainsFolded(std::string_view text, std::string_view lowerPhrase) {
  if (lowerPhrase.size() > text.size()) return false;
  for (std::size_t at = 0; at + lowerPhrase.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < lowerPhrase.size()) {
      char c = text[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lowerPhrase[i]) break;
      ++i;
    }
    if (i == lowerPhrase.size()) return true;
  }
  return false;
}

}  // namespace

FailureReason ClassifyFailure(std::string_view text) {
  // Lower-cased once into a buffer of the stack, then searched phrase by
  // phrase; a longer text is compared in place.
  char lower[512];
  if (text.size() > sizeof lower) {
    for (const Phrase& phrase : kPhrases) {
      if (ContainsFolded(text, phrase.text)) return phrase.reason;
    }
    return FailureReason::kNone;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower, text.size());
  for (const Phrase& phrase : kPhrases) {
    if (folded.find(phrase.text) != std::string_view::npos) return phrase.reason;
  }
  return FailureReason::kNone;
}

FailureReason FailedSessionReason(std::string_view text) {
  const FailureReason reason = ClassifyFailure(text);
  return reason == FailureReason::kNone ? FailureReason::kOther : reason;
}

std::string FailureNote(std::string_view text) {
  const FailureReason reason = ClassifyFailure(text);
  if (reason != FailureReason::kNone) return std::string(FailureReasonName(reason));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A text in UTF-8 (a remote's message) is kept in code page 866, so that
  // it is never cut inside a character.
  std::string note = Cut(IsUtf8Text(text) ? Utf8ToCp866(text) : std::string(text), kFailureTextLength);
  while (!note.empty() && (note.back() == ' ' || note.back() == '\t')) note.pop_back();
  return note;
}

void NoteSessionFailure(SessionRecord& record, std::string_view text) {
  if (text.empty()) {
    record.failureReason = FailureReason::kNone;
    record.failureText.clear();
    return;
  }
  FailureReason reason = FailedSessionReason(text);
  if ((record.flags & kBadPassword) != 0 &&
      (reason == FailureReason::kHandshakeFailed || reason == FailureReason::kOther)) {
    reason = FailureReason::kWrongPassword;
  }
  record.failureReason = reason;
  record.failureText = reason == FailureReason::kOther ? FailureNote(text) : std::string();
}

std::string_view FailureReasonName(FailureReason reason) {
  switch (reason) {
    case FailureReason::kWrongPassword: return "wrong password";
    case FailureReason::kConnectionRefused: return "connection refused";
    case FailureReason::kUnknownHost: return "unknown host";
    case FailureReason::kTimeout: return "timeout";
    case FailureReason::kRemoteBusy: return "remote busy";
    case FailureReason::kNoCommonAddress: return "no common address";
    case FailureReason::kHandshakeFailed: return "handshake failed";
    case FailureReason::kHungUp: return "remote hung up";
    case FailureReason::kKilled: return "killed or cut off";
    case FailureReason::kOther: return "other";
    case FailureReason::kNone: break;
  }
  return "";
}

}  // namespace qorva
