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
// Kept for the reports' sake: a call is rebuilt as T-Mail writes it
// ("calling ADDR, [PHONE]"), the figures of a file line and a summary are
// handed to the T-Mail readers in T-Mail's shape, a modem's answer reads
// "modem reports: <...>", and the texts are read as far as a T-Mail line
// holds them (kLineRoom). So a session reads alike in the reports
// whichever mailer logged it, byte for byte as before.
//
// The longest line the mailer's texts are read from, date included.
constexpr std::size_t kLineRoom = kMaxText - kStampLength;

std::string_view From(std::string_view text, std::size_t pos) {
  return pos >= text.size() ? std::string_view{} : text.substr(pos);
}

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

bool ThirdMailerParser::Sysop(std::string_view line, std::string_view, LogEvent& event) {
  Kind(event, EventKind::kSysop);
  event.hasSysop = KeepsRemoteTexts(config_.settings);
  if (!event.hasSysop) return true;
  event.sysop =
      CutRemoteText(ApplyTwitInfo(config_.settings.twitinfo, From(line, 30).substr(0, kLineRoom - 7)), kSysopLength);
  return true;
}

bool ThirdMailerParser::Connect(std::string_view line, std::string_view text, LogEvent& event) {
  Kind(event, text[0] == 'I' ? EventKind::kIncomingConnect : EventKind::kOutgoingConnect);
  work_ = LowerCase(From(line, 38));
  event.speed = ReadLinkSpeed(work_, 0);
  return true;
}

bool ThirdMailerParser::Summary(std::string_view, std::string_view text, LogEvent& event) {
  Kind(event, EventKind::kSummary);
  work_.assign(" ");
  work_.append(text.substr(0, kLineRoom - 2));
  ReadSummary(config_, work_, 0, event);
  return true;
}

bool ThirdMailerParser::Answering(std::string_view, std::string_view, LogEvent& event) {
  Kind(event, EventKind::kIncomingConnect).speed = 1;
  return true;
}

bool ThirdMailerParser::ExternMail(std::string_view, std::string_view, LogEvent& event) {
  Kind(event, EventKind::kExternalRun).request = false;
  return true;
}

bool ThirdMailerParser::Calling(std::string_view, std::string_view text, LogEvent& event) {
  Call(text, event);
  return true;
}

bool ThirdMailerParser::NoAnswer(std::string_view, std::string_view, LogEvent& event) {
  Kind(event, EventKind::kModem).modem = ModemAnswer::kBusy;
  event.failureText = "NO CARRIER";
  return true;
}

bool ThirdMailerParser::RemoteAddress(std::string_view line, std::string_view, LogEvent& event) {
  pendingAddress_.assign(From(line, 39));
  addressPending_ = true;
  if (pendingFts_.empty()) return false;
  Address(pendingAddress_, pendingFts_, event);
  return true;
}

bool ThirdMailerParser::Fts(std::string_view, std::string_view text, LogEvent&) {
  pendingFts_.assign(text);
  return false;
}

bool ThirdMailerParser::RemoteSoftware(std::string_view line, std::string_view, LogEvent& event) {
  // Without the remote's address the software alone tells nothing.
  if (!addressPending_) return From(line, 40).size() > 1;
  Address(pendingAddress_, From(line, 40), event);
  return true;
}

bool ThirdMailerParser::FileLine(std::string_view, std::string_view text, LogEvent& event) {
  if (text.empty()) return false;
  File(text, event);
  return true;
}

bool ThirdMailerParser::Establishing(std::string_view, std::string_view text, LogEvent& event) {
  Kind(event, EventKind::kHandshake).flags = kEmsi;
  event.protocol = -1;
  static const CharSet kWordEnds = MakeCharSet(" \t,");
  std::size_t pos = 13;
  work_ = LowerCase(NextWordView(text, pos, kWordEnds));
  ReadProtocol(work_, event);
  return true;
}

bool ThirdMailerParser::HandshakeFailure(std::string_view, std::string_view, LogEvent& event) {
  Kind(event, EventKind::kHandshakeFailure);
  event.failureText = FailureReasonName(FailureReason::kHandshakeFailed);
  return true;
}

bool ThirdMailerParser::Modem(std::string_view, std::string_view text, LogEvent& event) {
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

namespace {

bool RingsUnanswered(std::string_view text) { return Contains(text, "rings, no answer"); }

bool IsModemAnswer(std::string_view text) {
  return Begins(text, "NO ") || Begins(text, "BUSY") || Contains(text, "CARRIER") || Contains(text, "CONNECT");
}

}  // namespace

// A row of the third mailer's table: a line whose first column is `mark`
// (any, when it is 0) and whose text starts with `prefix` and passes `test`
// (when there is one) is taken by `take`; a row without `take` makes an
// event of `kind` alone. Rows are tried in table order; the first that fits
// takes the line, and what `take` returns is whether the line gave an event.
// `sample` is a line as the mailer logs it that this row must take; the
// table's check feeds every sample.
struct ThirdMailerRow {
  char mark;
  std::string_view prefix;
  bool (*test)(std::string_view text);
  EventKind kind;
  bool (ThirdMailerParser::*take)(std::string_view line, std::string_view text, LogEvent& event);
  std::string_view sample;
};

struct ThirdMailerRows {
  using P = ThirdMailerParser;
  static constexpr EventKind kNone = EventKind::kNone;
  static constexpr ThirdMailerRow kRows[] = {
      {0, "Password protected session", nullptr, EventKind::kProtected, nullptr,
       "  16 Dec 04:55:28 GPM  Password protected session"},
      {0, "Sysop", nullptr, kNone, &P::Sysop, "  16 Dec 04:55:28 GPM  Sysop: Ivan Petrov"},
      {0, "Incoming call: ", nullptr, kNone, &P::Connect, "= 16 Dec 04:55:28 GPM  Incoming call: CONNECT 28800/ARQ"},
      {0, "Outgoing call: ", nullptr, kNone, &P::Connect, "= 16 Dec 04:55:28 GPM  Outgoing call: CONNECT 33600"},
      {'>', "", nullptr, kNone, &P::Summary, "> 16 Dec 04:55:28 GPM  2:5020/1, In/Out 30000/34000, Time 0:01:11"},
      {0, "Answering. Waiting for carrier.", nullptr, kNone, &P::Answering,
       "  16 Dec 04:55:28 GPM  Answering. Waiting for carrier."},
      {0, "RING detected", nullptr, EventKind::kRing, nullptr, "  16 Dec 04:55:28 GPM  RING detected"},
      {0, "Ring #", nullptr, EventKind::kRing, nullptr, "  16 Dec 04:55:28 GPM  Ring #2"},
      {0, "ReceiverSync: ExternMail", nullptr, kNone, &P::ExternMail,
       "  16 Dec 04:55:28 GPM  ReceiverSync: ExternMail"},
      {0, "Human caller", nullptr, EventKind::kHumanCaller, nullptr, "  16 Dec 04:55:28 GPM  Human caller"},
      {0, "Process finished", nullptr, EventKind::kExternalReturned, nullptr,
       "  16 Dec 04:55:28 GPM  Process finished. Exit code is:  3"},
      {0, "Password mismatch", nullptr, EventKind::kPasswordMismatch, nullptr,
       "! 16 Dec 04:55:28 GPM  Password mismatch"},
      {0, "Password error", nullptr, EventKind::kPasswordMismatch, nullptr, "! 16 Dec 04:55:28 GPM  Password error"},
      {0, "Main address", nullptr, EventKind::kUnlisted, nullptr, "  16 Dec 04:55:28 GPM  Main address 2:5020/1"},
      {0, "Calling", nullptr, kNone, &P::Calling,
       "  16 Dec 04:55:28 GPM  Calling 2:5020/1 [+7-095-1234567]: Attempt 1"},
      {0, "Call cancelled", nullptr, kNone, &P::NoAnswer, "  16 Dec 04:55:28 GPM  Call cancelled"},
      {0, "", RingsUnanswered, kNone, &P::NoAnswer, "  16 Dec 04:55:28 GPM  6 rings, no answer"},
      {0, "Remote address", nullptr, kNone, &P::RemoteAddress,
       "  16 Dec 04:55:28 GPM  Remote address: 2:5020/1@fidonet"},
      {0, "FTS-0001", nullptr, kNone, &P::Fts, "  16 Dec 04:55:28 GPM  FTS-0001 session"},
      {0, "Remote software", nullptr, kNone, &P::RemoteSoftware,
       "  16 Dec 04:55:28 GPM  Remote software: T-Mail 2608"},
      // File lines; those that begin with none of the letters of the texts
      // above come here at once.
      {'+', "", nullptr, kNone, &P::FileLine, "+ 16 Dec 04:55:28 GPM  HYD16 S    00000064.out, 34000, OK: 0:33, 1030 cps"},
      {'-', "", nullptr, kNone, &P::FileLine, "- 16 Dec 04:55:28 GPM  JAN16 R    a.pkt, 100, OK: 0:01, 100 cps"},
      {0, "Establishing", nullptr, kNone, &P::Establishing, "  16 Dec 04:55:28 GPM  Establishing Hydra session"},
      {0, "Handshake failed", nullptr, kNone, &P::HandshakeFailure, "! 16 Dec 04:55:28 GPM  Handshake failed"},
      {0, "Timeout. No carrier.", nullptr, kNone, &P::HandshakeFailure, "! 16 Dec 04:55:28 GPM  Timeout. No carrier."},
      {0, "Answer cancelled", nullptr, kNone, &P::HandshakeFailure, "! 16 Dec 04:55:28 GPM  Answer cancelled"},
      {0, "External mailer session completed", nullptr, EventKind::kExternalReturned, nullptr,
       "  16 Dec 04:55:28 GPM  External mailer session completed"},
      {0, "External mailer session", nullptr, EventKind::kDetected, nullptr,
       "  16 Dec 04:55:28 GPM  External mailer session started"},
      {'=', "", IsModemAnswer, kNone, &P::Modem, "= 16 Dec 04:55:28 GPM  NO DIALTONE"},
  };

  // The row that takes a line with this mark and text, or -1.
  static int RowOf(char mark, std::string_view text) {
    // File lines are most of a log. The texts of the rows in front of the
    // file rows all begin with one of these letters (or hold "rings, no
    // answer"): a file line that begins otherwise goes to its row at once.
    static const CharSet kEarlierLeads = MakeCharSet("ACFHIMOPRS");
    const bool fileAtOnce = (mark == '+' || mark == '-') && !text.empty() && !InSet(kEarlierLeads, text[0]) &&
                            !RingsUnanswered(text);
    for (std::size_t r = 0; r < std::size(kRows); ++r) {
      const ThirdMailerRow& row = kRows[r];
      if (fileAtOnce && row.mark != mark) continue;
      if (row.mark != 0 && row.mark != mark) continue;
      if (!text.starts_with(row.prefix) || (row.test != nullptr && !row.test(text))) continue;
      return static_cast<int>(r);
    }
    return -1;
  }
};

bool ThirdMailerParser::Take(char mark, std::string_view line, std::string_view text, LogEvent& event) {
  const int r = ThirdMailerRows::RowOf(mark, text);
  if (r < 0) return false;
  const ThirdMailerRow& row = ThirdMailerRows::kRows[r];
  if (row.take == nullptr) {
    Kind(event, row.kind);
    return true;
  }
  return (this->*row.take)(line, text, event);
}

std::size_t ThirdMailerTextRows() { return std::size(ThirdMailerRows::kRows); }

std::string_view ThirdMailerTextSample(std::size_t row) { return ThirdMailerRows::kRows[row].sample; }

int ThirdMailerTextRowOf(std::string_view line) {
  return ThirdMailerRows::RowOf(line.empty() ? ' ' : line[0], From(line, kTextStart));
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
