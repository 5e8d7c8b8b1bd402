#include "logs/third_mailer_parser.h"

#include <algorithm>

#include "config/config_state.h"
#include "core/cp866.h"
#include "core/text.h"
#include "logs/failure_reason.h"
#include "logs/records.h"
#include "logs/tmail_parser.h"

namespace qorva {
namespace {

constexpr std::size_t kTextStart = 23;  // the text starts in column 24
// The longest line the mailer's texts are read from, date included.
constexpr std::size_t kLineRoom = kMaxText - kStampLength;

std::string_view From(std::string_view text, std::size_t pos) {
  return pos >= text.size() ? std::string_view{} : text.substr(pos);
}

bool Begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

LogEvent& Kind(LogEvent& event, EventKind kind) {
  event.kind = kind;
  return event;
}

}  // namespace

void ThirdMailerParser::SessionEnded() {
  addressPending_ = false;
  pendingAddress_.clear();
  pendingFts_.clear();
}

// "ADDR" with the remote's software: the session's remote and its mailer.
void ThirdMailerParser::Address(std::string_view address, std::string_view software, LogEvent& event) const {
  // Only a text that begins like an address is read as one.
  if (address.empty() || address[0] < '1' || address[0] > '9') return;
  event.addressLead = true;
  static const CharSet kAddressEnds = MakeCharSet(",@");
  std::size_t p = 0;
  if (!ReadAddressWord(config_, NextWordView(address, p, kAddressEnds), event.address)) return;
  event.addressOk = true;
  const SectionSettings& settings = config_.settings;
  if (!KeepsRemoteTexts(settings)) return;
  event.mailer.assign(software);
  event.mailerRules = settings.twitinfo;
  event.hasMailer = true;
}

// "Calling ADDR [PHONE]: Attempt N": a call that waits for the modem's
// answer (the colon behind the phone number is no result), with a comma
// behind the address.
void ThirdMailerParser::Call(std::string_view text, LogEvent& event) {
  work_.assign("calling");
  work_.append(From(text, 7).substr(0, kLineRoom - std::min<std::size_t>(kLineRoom, 7)));
  std::size_t bracketColon = work_.find("]:");
  if (bracketColon != std::string::npos) {
    work_.erase(bracketColon + 1, 1);
  } else {
    std::size_t colon = work_.find(": ");
    if (colon != std::string::npos) work_.replace(colon, 1, " [0]");
  }
  std::size_t bracket = work_.find(" [");
  if (bracket != std::string::npos) work_.insert(bracket, ",");
  CutInPlace(work_, kLineRoom);
  event.failureText = work_;
  LowerCaseInPlace(work_);
  ReadCall(config_, work_, 7, Kind(event, EventKind::kCall));
}

// "CODE16 D    NAME, SIZE, RESULT": a file sent (D "S") or received ("R")
// with one of the protocols the code names. A transfer broken off reads
// "cancelled at POSITION"; one logged with no time counts as one second.
void ThirdMailerParser::File(std::string_view text, LogEvent& event) {
  const char direction = text.size() > 6 ? text[6] : ' ';
  if (direction != 'S' && direction != 's' && direction != 'R' && direction != 'r') return;
  event.StartFile();
  event.inbound = direction == 'R' || direction == 'r';
  static const CharSet kComma = MakeCharSet(",");
  static const CharSet kBlanks = MakeCharSet(" \t");
  std::size_t pos = 11;
  std::string_view name = NextWordView(text, pos, kComma);
  pos += 1;
  std::string_view size = NextWordView(text, pos, kComma);
  pos += 1;
  std::string_view result = From(text, pos);
  // The name is one word; what stands behind it in front of the comma is
  // read with the figures.
  std::size_t q = 0;
  const std::string_view whole = name;
  name = NextWordView(whole, q, kBlanks);
  const std::string_view nameRest = From(whole, q);
  work_ = LowerCase(name);
  if (Begins(text, "JAN") && !work_.empty() && Contains(" requesting ", work_)) {
    event.nameAsRead = work_;
    event.outcome = FileOutcome::kRequest;
    return;
  }
  ReadFileName(work_, name, event);
  // The size and the result, as one text.
  work_.assign(nameRest);
  work_ += ' ';
  work_.append(size);
  work_ += ' ';
  work_.append(result);
  if (Contains(work_, " cancelled at ") || Contains(LowerCase(work_), " cancelled at pos ")) {
    event.outcome = FileOutcome::kCancelled;
    std::string failure = std::string(whole) + " " + std::string(size) + " " + std::string(result);
    const std::size_t at = failure.find(" cancelled at ");
    if (at != std::string::npos) failure.replace(at, 14, " cancelled at pos ");
    event.failureText = failure.substr(0, failure.find(':'));
    return;
  }
  LowerCaseInPlace(work_);
  const std::size_t zeroTime = work_.find(": 0:00,");
  if (zeroTime != std::string::npos) work_.replace(zeroTime, 7, ": 0:01,");
  ReadFileFigures(work_, 0, event);
}

bool ThirdMailerParser::Take(char mark, std::string_view line, std::string_view text, LogEvent& event) {
  // File lines are most of a log. The texts tested in front of theirs all
  // begin with one of these letters (or hold "rings, no answer"): a file
  // line that begins otherwise is a file line at once.
  static const CharSet kEarlierLeads = MakeCharSet("ACFHIMOPRS");
  if ((mark == '+' || mark == '-') && !text.empty() && !InSet(kEarlierLeads, text[0]) &&
      !Contains(text, "rings, no answer")) {
    File(text, event);
    return true;
  }
  if (Begins(text, "Password protected session")) return Kind(event, EventKind::kProtected), true;
  if (Begins(text, "Sysop")) {
    Kind(event, EventKind::kSysop);
    event.hasSysop = KeepsRemoteTexts(config_.settings);
    if (!event.hasSysop) return true;
    event.sysop =
        CutRemoteText(ApplyTwitInfo(config_.settings.twitinfo, From(line, 30).substr(0, kLineRoom - 7)), kSysopLength);
    return true;
  }
  if (Begins(text, "Incoming call: ") || Begins(text, "Outgoing call: ")) {
    Kind(event, text[0] == 'I' ? EventKind::kIncomingConnect : EventKind::kOutgoingConnect);
    work_ = LowerCase(From(line, 38));
    event.speed = ReadLinkSpeed(work_, 0);
    return true;
  }
  if (mark == '>') {
    Kind(event, EventKind::kSummary);
    work_.assign(" ");
    work_.append(text.substr(0, kLineRoom - 2));
    ReadSummary(config_, work_, 0, event);
    return true;
  }
  if (Begins(text, "Answering. Waiting for carrier.")) {
    Kind(event, EventKind::kIncomingConnect).speed = 1;
    return true;
  }
  if (Begins(text, "RING detected") || Begins(text, "Ring #")) return Kind(event, EventKind::kRing), true;
  if (Begins(text, "ReceiverSync: ExternMail")) {
    Kind(event, EventKind::kExternalRun).request = false;
    return true;
  }
  if (Begins(text, "Human caller")) return Kind(event, EventKind::kHumanCaller), true;
  if (Begins(text, "Process finished")) return Kind(event, EventKind::kExternalReturned), true;
  if (Begins(text, "Password mismatch") || Begins(text, "Password error")) {
    return Kind(event, EventKind::kPasswordMismatch), true;
  }
  if (Begins(text, "Main address")) return Kind(event, EventKind::kUnlisted), true;
  if (Begins(text, "Calling")) {
    Call(text, event);
    return true;
  }
  if (Begins(text, "Call cancelled") || Contains(text, "rings, no answer")) {
    Kind(event, EventKind::kModem).modem = ModemAnswer::kBusy;
    event.failureText = "NO CARRIER";
    return true;
  }
  if (Begins(text, "Remote address")) {
    pendingAddress_.assign(From(line, 39));
    addressPending_ = true;
    if (pendingFts_.empty()) return false;
    Address(pendingAddress_, pendingFts_, event);
    return true;
  }
  if (Begins(text, "FTS-0001")) {
    pendingFts_.assign(text);
    return false;
  }
  if (Begins(text, "Remote software")) {
    // Without the remote's address the software alone tells nothing.
    if (!addressPending_) return From(line, 40).size() > 1;
    Address(pendingAddress_, From(line, 40), event);
    return true;
  }
  if (mark == '+' || mark == '-') {
    if (text.empty()) return false;
    File(text, event);
    return true;
  }
  if (Begins(text, "Establishing")) {
    Kind(event, EventKind::kHandshake).flags = kEmsi;
    event.protocol = -1;
    static const CharSet kWordEnds = MakeCharSet(" \t,");
    std::size_t pos = 13;
    work_ = LowerCase(NextWordView(text, pos, kWordEnds));
    ReadProtocol(work_, event);
    return true;
  }
  if (Begins(text, "Handshake failed") || Begins(text, "Timeout. No carrier.") || Begins(text, "Answer cancelled")) {
    Kind(event, EventKind::kHandshakeFailure);
    event.failureText = FailureReasonName(FailureReason::kHandshakeFailed);
    return true;
  }
  if (Begins(text, "External mailer session completed")) return Kind(event, EventKind::kExternalReturned), true;
  if (Begins(text, "External mailer session")) return Kind(event, EventKind::kDetected), true;
  if (mark == '=' && (Begins(text, "NO ") || Begins(text, "BUSY") || Contains(text, "CARRIER") ||
                      Contains(text, "CONNECT"))) {
    Kind(event, EventKind::kModem);
    work_ = LowerCase(text);
    if (Begins(work_, "busy") || Begins(work_, "no ")) {
      event.modem = ModemAnswer::kBusy;
    } else if (Contains(work_, "connect") || Contains(work_, "carrier")) {
      event.modem = ModemAnswer::kConnect;
    } else {
      event.modem = ModemAnswer::kOther;
    }
    // Written as T-Mail writes the modem's answers, so that a failure the
    // modem told of reads alike in the reports whichever mailer logged it.
    event.failureText = "modem reports: <" + std::string(text) + ">";
    return true;
  }
  return false;
}

bool ThirdMailerParser::Feed(std::string_view line, LogEvent& event) {
  // Only the fields a kind fills are read by the assembler.
  event.kind = EventKind::kNone;
  event.addressLead = event.addressOk = event.hasMailer = event.hasAddress = false;
  event.failureText.clear();
  const char mark = line.empty() ? ' ' : line[0];
  if (!Take(mark, line, From(line, kTextStart), event)) return false;
  // A line whose date is cut short or does not begin with a day's first
  // digit is none.
  if (line.size() < 18 || line[2] < '0' || line[2] > '3') return false;
  event.time = clock_.MailerTime(line);
  event.failure = event.failureText;
  return true;
}

}  // namespace qorva
