#pragma once
// Lines of the third mailer family (tag "GPM" in columns 19 to 21) are
// rewritten one by one into the T-Mail lines that mean the same; only an
// address line may wait until the remote's software is known.
#include <string>
#include <string_view>

namespace qorva {

struct TmailPatterns;

// The two texts that live for one session; ClearThirdMailerPending empties
// them when the T-Mail recognizer starts a session.
struct ThirdMailerState {
  std::string pendingAddress;  // address text + ", " + pattern 41 + " "
  std::string pendingFts;      // text of the last "FTS-0001" line
};

void ClearThirdMailerPending(ThirdMailerState& state);

// The T-Mail line for a third-mailer line; empty when the line is dropped.
std::string RewriteThirdMailerLine(ThirdMailerState& state, const TmailPatterns& patterns,
                                   std::string_view line);

}  // namespace qorva
