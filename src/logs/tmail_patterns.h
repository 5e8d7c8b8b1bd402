#pragma once
// The 43 texts the T-Mail recognizer looks for, built in (English) or taken
// from T-Mail's language file. All texts are lower case; lines are compared
// in lower case.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorva {

class Diagnostics;
class Platform;

inline constexpr int kTmailPatterns = 43;

// Pattern numbers the T-Mail parser refers to by name.
inline constexpr int kPatJanusSent = 1;
inline constexpr int kPatCancelFirst = 7;       // 7..12: cancel marks of patterns 1..6
inline constexpr int kPatJanusRequest = 13;     // 13..15: request marks of Janus, ZModem, Hydra
inline constexpr int kPatPolling = 16;
inline constexpr int kPatCalling = 17;
inline constexpr int kPatRing = 18;
inline constexpr int kPatIncomingCall = 19;
inline constexpr int kPatOutgoingCall = 20;
inline constexpr int kPatSummary = 21;
inline constexpr int kPatHandshakeFailure = 22;
inline constexpr int kPatHandshakeFailure2 = 23;
inline constexpr int kPatHandshake = 24;
inline constexpr int kPatPasswordMismatch = 25;
inline constexpr int kPatProtected = 26;
inline constexpr int kPatUnlisted = 27;
inline constexpr int kPatHumanCaller = 28;
inline constexpr int kPatClockSync = 29;
inline constexpr int kPatRunning = 30;
inline constexpr int kPatRunning2 = 31;
inline constexpr int kPatExiting = 32;
inline constexpr int kPatReturned = 33;
inline constexpr int kPatTerminalLeft = 34;
inline constexpr int kPatTerminalEntered = 35;
inline constexpr int kPatLanguage = 36;
inline constexpr int kPatModem = 37;
inline constexpr int kPatCrashRestore = 38;
inline constexpr int kPatTrying = 39;
inline constexpr int kPatDetected = 40;
inline constexpr int kPatUsing = 41;
inline constexpr int kPatSysop = 42;
inline constexpr int kPatStarted = 43;

struct TmailPatterns {
  std::array<std::string, kTmailPatterns + 1> text;  // [1..43]; [0] unused
  // For each first byte of a line's text, the patterns that may match it,
  // in table order (1..6, then 16..43): the prefix patterns starting with
  // that byte and the patterns tested anywhere in the text.
  std::array<std::vector<uint8_t>, 256> candidates;
  bool loaded = false;
};

// The built-in text of pattern 1..43.
std::string_view DefaultTmailPattern(int number);

// Copies the 43 built-in texts into the table and indexes it.
void SetDefaultTmailPatterns(TmailPatterns& patterns);

// Rebuilds the first-byte index after the texts changed.
void IndexTmailPatterns(TmailPatterns& patterns);

// The current text of pattern 1..43 (empty for other numbers).
const std::string& TmailPattern(const TmailPatterns& patterns, int number);

// Sets the pattern table from the bytes of a T-Mail language file (already
// without its last two bytes): strings split at byte 0, numbered from 1,
// lower-cased, cut as the patterns need.
void ApplyTmailLanguage(TmailPatterns& patterns, std::string_view bytes);

// Fills the T-Mail pattern table, from T-Mail's language file `language`
// when one is set, and tells on the console which language it found.
void LoadTmailPatterns(TmailPatterns& patterns, const std::string& language, Diagnostics& diagnostics,
                       Platform& platform);

}  // namespace qorva
