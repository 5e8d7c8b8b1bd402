#pragma once
// The events a session is made of, as the mailer parsers find them in the
// log and the session assembler folds them into session and file records.
// A T-Mail or third-mailer line gives at most one event; a BinkD line may
// give several (a failed session's end: its address, the failure, the
// figures).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "config/address.h"
#include "logs/records.h"

namespace qorva {

// A sum of times or a time span, held to what a record's 32-bit field holds.
inline int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

enum class EventKind : uint8_t {
  kNone,              // a line no session takes; it still moves the session's end
  kCall,              // polling, calling or trying a node
  kRing,              // the modem rang
  kIncomingConnect,   // an incoming connection, with its link speed
  kOutgoingConnect,   // an outgoing connection, with its link speed
  kSummary,           // the session's figures: address, bytes each way, time online
  kHandshakeFailure,
  kHandshake,         // handshake and protocol
  kPasswordMismatch,
  kProtected,         // a password-protected session
  kUnlisted,          // the remote is not in the nodelist
  kHumanCaller,
  kClockSync,         // the system clock was set: the session's start moves with it
  kExternalRun,       // an external program started
  kExiting,           // the mailer exits with an errorlevel
  kExternalReturned,  // an external program returned to the mailer
  kTerminalLeft,
  kTerminalEntered,
  kModem,             // the modem's answer to a call
  kCrashRestore,      // the mailer restarted after a crash
  kDetected,          // an external mailer session was detected
  kSysop,             // the remote's sysop
  kStarted,           // the mailer started after a normal shutdown
  kFile,              // a file sent, received, skipped, refused or interrupted
  kLateFile,          // a file of a session that has already ended, with its node
};

// What the modem answered to a call.
enum class ModemAnswer : uint8_t { kOther, kBusy, kConnect };

// What became of a file.
enum class FileOutcome : uint8_t {
  kMoved,      // the line gives size and figures (done, skipped, refused, broken off)
  kRequest,    // the name is the mark of a file request, not a file
  kCancelled,  // the transfer was cancelled
};

struct LogEvent {
  EventKind kind = EventKind::kNone;
  int32_t time = 0;          // the line's time
  // What the log said, should the event fail the session in hand: the
  // failure's reason is read from it. Valid while the event is handed on.
  std::string_view failure;
  std::string failureText;    // the text `failure` views, when the parser keeps it with the event
  // True when a scan may start again behind the line the event came from:
  // every line before it belongs to sessions handed on or to the one in
  // hand. `fromSource` when the event's line is the one the source just
  // gave (not one of a session held back and handed on later).
  bool settled = true;
  bool fromSource = true;
  // The date of the event's line could not be read (its day does not
  // begin with 0 to 3): a parser that holds events drops it when it hands
  // them on, as a line without a date gives no event.
  bool undated = false;

  // A line whose text begins with a digit 1..9 is first read as the remote's
  // address line ("ADDR, using MAILER"); `addressOk` when it was one, and
  // then `kind` is kNone.
  bool addressLead = false;
  bool addressOk = false;
  bool hasMailer = false;    // the address line named the remote's mailer
  // The remote's software as the log gives it (its version), in UTF-8 when
  // the remote sent it so, else code page 866; the mailer is this text with
  // the `twitinfo` rules of `mailerRules` applied (none when empty), both
  // cut when the session takes them.
  std::string mailer;
  std::string_view mailerRules;

  // The address of an address, call or summary line, when `addressOk`
  // (address line) or `hasAddress` (call, summary).
  FtnAddress address{};
  bool hasAddress = false;

  // Which mailer family wrote the line: the third mailer's human callers
  // end their session differently. `thirdMailerAgain` is what the line
  // counts as when a session ending on it hands it to the next session.
  bool thirdMailer = false;
  bool thirdMailerAgain = false;

  // kCall: whether a result follows the call (": "), whether the word in
  // front of the result is a number (the call connected), and the seconds
  // of the result.
  bool callResult = false;
  bool callConnected = false;
  int32_t online = 0;        // kCall, kSummary: seconds online
  // kSummary, kIncomingConnect, kOutgoingConnect, and kHandshakeFailure of
  // a session's logged end: the mailer gives no time on line (binkd): the
  // whole session was on line, at least one second.
  bool onlineIsSession = false;

  int32_t speed = 0;         // kIncomingConnect, kOutgoingConnect

  bool summaryValid = false;  // kSummary: the figures follow the mark
  int64_t received = 0;       // kSummary
  int64_t sent = 0;           // kSummary

  uint32_t flags = 0;         // kHandshake: flags to add (EMSI, binkp)
  int protocol = -1;          // kHandshake: protocol, -1 none

  bool request = false;       // kExternalRun: the program answers a file request
  ModemAnswer modem = ModemAnswer::kOther;  // kModem
  std::string sysop;          // kSysop: `twitinfo` applied, cut as `mailer`; empty when not kept
  bool hasSysop = false;

  // kFile
  FileOutcome outcome = FileOutcome::kMoved;
  bool inbound = false;
  std::string nameAsRead;     // the name lower-cased, as read (with its directory)
  std::string name;           // lower-cased, without directory, cut
  std::string shownName;      // as the log writes it, without directory, cut
  int64_t size = -1;          // -1 unknown
  int64_t bytes = 0;          // bytes moved; not above 0 when the file failed
  int32_t rate = 0;           // cps; not above 0 when the file failed
  int64_t seconds = 1;        // transfer time
  bool done = false;          // the transfer ended "ok:" (counts as a download when sent)
  FileEnd fileEnd = FileEnd::kInterrupted;  // what became of the file
  int64_t moved = 0;          // bytes that actually went over the line (0 unknown)

  // A file event with nothing known of the file yet.
  void StartFile() {
    kind = EventKind::kFile;
    outcome = FileOutcome::kMoved;
    done = false;
    fileEnd = FileEnd::kInterrupted;
    moved = 0;
    size = -1;
    bytes = 0;
    rate = 0;
    seconds = 1;
  }
};

// Where a mailer parser hands its events.
class EventTaker {
 public:
  virtual ~EventTaker() = default;
  virtual void Take(LogEvent& event) = 0;
};

}  // namespace qorva
