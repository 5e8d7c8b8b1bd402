#pragma once
// Why a session failed, told from what the mailer logged. Each failed
// session gets one reason; binkd 1.x, T-Mail and the third mailer's texts
// map to the named reasons, anything else is "other" and keeps the log's
// own text. Pure functions of the text: no state, no run context.
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

struct SessionRecord;

enum class FailureReason : uint8_t {
  kNone = 0,           // not failed, or not told (records made before reasons were kept)
  kWrongPassword = 1,
  kConnectionRefused = 2,
  kUnknownHost = 3,    // the name could not be looked up
  kTimeout = 4,
  kRemoteBusy = 5,     // busy, or already in a session with us
  kNoCommonAddress = 6,
  kHandshakeFailed = 7,
  kHungUp = 8,         // the remote hung up or reset the connection
  kKilled = 9,         // the mailer was killed or cut off
  kOther = 10,         // the log's own text says what
};
inline constexpr int kFailureReasonCount = 10;  // kWrongPassword .. kOther

// The longest log text kept beside a reason.
inline constexpr std::size_t kFailureTextLength = 48;

// The reason a log text names, compared without regard to ASCII case;
// kNone when the text names none. Phrases are looked for anywhere in the
// text, the most specific first, so that a mailer's detailed text behind a
// general one ("handshake failure. recv: connection reset by peer") wins.
FailureReason ClassifyFailure(std::string_view text);

// The reason of a failed session whose failure the given text tells:
// ClassifyFailure, or kOther when it names none.
FailureReason FailedSessionReason(std::string_view text);

// What may be kept of a failure text: for a text that names a reason, the
// reason's name (which names it again, and keeps nothing of a password the
// remote sent, as in "`secret': incorrect password"); otherwise the text,
// blanks at both ends dropped, in code page 866 (a UTF-8 text converted),
// cut to kFailureTextLength.
std::string FailureNote(std::string_view text);

// Sets the session's failure reason and text from the log text that failed
// it; an empty text clears them (the session did not fail). A generic
// handshake failure of a session whose remote gave a wrong password counts
// as the wrong password.
void NoteSessionFailure(SessionRecord& record, std::string_view text);

// The English name of a reason, as the sysop guide and the page list it;
// ClassifyFailure of a name gives its reason back.
std::string_view FailureReasonName(FailureReason reason);

}  // namespace qorva
