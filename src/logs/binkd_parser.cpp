#include "logs/binkd_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config_state.h"
#include "core/calendar.h"
#include "core/cp866.h"
#include "core/text.h"
#include "logs/failure_reason.h"
#include "logs/line_clock.h"
#include "logs/records.h"
#include "logs/scan_pipe.h"
#include "logs/tmail_parser.h"

namespace qorva {
// The parser's own helpers; named, not anonymous, because the parser's
// state holds their types.
namespace binkd_detail {

// Kept for the reports' sake: the lengths below, the 65 characters of a
// file line and a call, and the T-Mail-shaped texts the handlers build
// ("calling ADDR" for a call, a file line's name and figures read by the
// T-Mail readers) are those of the T-Mail lines the reports were first
// made from, not binkd's own. They keep every report byte for byte as it
// was; an event's own fields could replace them only with new output.
//
// The texts an event keeps are held to the lengths the reports have always
// shown of them:
constexpr std::size_t kMaxNote = 50;  // the remote's version text
// The longest address read of a session's address with the remote's
// version, and of an address alone.
constexpr std::size_t kMaxAddressWord = 32;
constexpr std::size_t kMaxLoneAddress = 65;
// A file's name and its figures together take at most 65 characters; a
// name too long for that is shortened (see FileRoom). A call's text is
// read as far.
constexpr std::size_t kMaxFileLine = 65;
// Room for a sysop's name, and for the name of a request the request
// processor answers.
constexpr std::size_t kMaxSysopText = 58;
constexpr std::size_t kMaxRequestName = 55;
// Slots of processes that never log an end line would otherwise pile up over
// a long log; past these bounds the oldest slot goes to the self-log as a
// leftover, so memory stays flat.
constexpr std::size_t kMaxHeldSlots = 1024;
constexpr std::size_t kMaxHeldEvents = 100000;
constexpr std::size_t kRecentlyEnded = 16;
// A connection of the server manager that no session took over this long
// after it was logged never will be (binkd hands it to its session process
// at once): it no longer holds back the place a later scan starts from.
constexpr int64_t kStaleConnection = 60;

constexpr char kTreeTop = '\xC2';     // ┬
constexpr char kTreeBranch = '\xC3';  // ├
constexpr char kTreeLast = '\xC0';    // └
constexpr char kTreeLine = '\xC4';    // ─

std::string_view Sub(std::string_view text, std::size_t pos,
                     std::size_t count = std::string_view::npos) {
  if (pos >= text.size()) return {};
  return text.substr(pos, count);
}

// Leading decimal digits of the text as a number (0 when there are none),
// saturated far beyond any byte count a log can hold.
int64_t LeadingNumber(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (value < 100000000000000LL) value = value * 10 + (c - '0');
  }
  return value;
}

// The text up to the first of the given delimiters.
std::string_view WordUntil(std::string_view text, std::string_view delimiters) {
  return text.substr(0, std::min(text.size(), text.find_first_of(delimiters)));
}

// An address word as the T-Mail rules read it: up to a comma, an at sign or
// a blank; empty unless it starts with a digit 1 to 9.
std::string AddressWord(std::string_view text) {
  std::string_view word = WordUntil(text, ",@ \t)");
  if (word.empty() || word[0] < '1' || word[0] > '9') return {};
  return std::string(word);
}

// The text of the "[...]" or last word of "incoming session with HOST [IP]"
// or "incoming session with IP".
std::string_view SessionPeer(std::string_view rest) {
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (!rest.empty() && rest.back() == ']') {
    std::size_t open = rest.rfind('[');
    if (open != std::string_view::npos) return rest.substr(open + 1, rest.size() - open - 2);
  }
  std::size_t blank = rest.find_last_of(" \t");
  return blank == std::string_view::npos ? rest : rest.substr(blank + 1);
}

// True when the "incoming from" note (IP and port, or 0.9's HOST (IP)) names
// the peer.
bool NoteNamesPeer(std::string_view note, std::string_view peer) {
  if (peer.empty()) return false;
  if (WordUntil(note, " \t") == peer) return true;
  std::string bracketed = "(" + std::string(peer) + ")";
  return Contains(note, bracketed);
}

// The peers a note can name by NoteNamesPeer, for a peer without ")": its
// first word and the text behind each "(" up to the next ")".
std::vector<std::string_view> NotePeers(std::string_view note) {
  std::vector<std::string_view> peers;
  std::string_view first = WordUntil(note, " \t");
  if (!first.empty()) peers.push_back(first);
  for (std::size_t open = note.find('('); open != std::string_view::npos; open = note.find('(', open + 1)) {
    std::size_t close = note.find(')', open + 1);
    if (close == std::string_view::npos) break;
    if (close > open + 1) peers.push_back(note.substr(open + 1, close - open - 1));
  }
  return peers;
}

// "got NAME.req, VERB ..." or "got NAME.req, delayed VERB ...": binkd
// acts on a received request.
bool IsRequestGot(std::string_view text, std::string_view verb) {
  if (!Begins(text, "got ")) return false;
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return false;
  std::string name = LowerCase(text.substr(4, comma - 4));
  std::string_view after = text.substr(comma + 2);
  if (Begins(after, "delayed ")) after.remove_prefix(8);
  return (name.ends_with(".req") || name.ends_with(".rq")) && after.starts_with(verb);
}

// "got NAME.req, starting COMMAND": binkd runs the request processor on a
// received request.
bool IsRequestProcessor(std::string_view text) { return IsRequestGot(text, "starting "); }

// "got NAME.req, creating SRIF": binkd writes the request's SRIF file; its
// "executing" line behind runs the request processor on it.
bool IsRequestSrif(std::string_view text) { return IsRequestGot(text, "creating "); }

// A file name as the file events carry it: the name behind the last "/",
// "\" or ":", blanks turned into "_" so that it stays one word.
std::string FileName(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\:");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::replace(name.begin(), name.end(), ' ', '_');
  std::replace(name.begin(), name.end(), '\t', '_');
  if (name.empty()) name = "_";
  return name;
}

std::size_t Digits(int64_t value) {
  std::size_t digits = value < 0 ? 2 : 1;
  for (value = value < 0 ? -value : value; value >= 10; value /= 10) ++digits;
  return digits;
}

// A decimal number read back as a 32-bit one: -1 when it does not fit.
int32_t AsInt32(int64_t value) { return value > INT32_MAX || value < INT32_MIN ? -1 : static_cast<int32_t>(value); }

// A file line holds the name and its figures (`figures` characters, with
// the blank in front of them) in 65 characters behind the direction mark;
// a name too long for that is shortened, the figures always fit.
std::string_view FileRoom(std::string_view name, std::size_t figures) {
  constexpr std::size_t kHead = 6;  // the direction mark and its blank
  if (kHead + name.size() + figures > kMaxFileLine) {
    const std::size_t fixed = kHead + figures;
    name = name.substr(0, fixed < kMaxFileLine ? std::max<std::size_t>(kMaxFileLine - fixed, 1) : 1);
  }
  return name;
}

// The names of a file event from the name as the log wrote it.
void NameFile(LogEvent& event, bool inbound, std::string_view name) {
  event.StartFile();
  event.inbound = inbound;
  // FileName has taken the directory off: the names are the name, cut.
  event.nameAsRead.assign(name);
  LowerCaseInPlace(event.nameAsRead);
  event.name.assign(event.nameAsRead, 0, kFileNameLength);
  event.shownName.assign(name.substr(0, kFileNameLength));
}

// A file binkd began to send or receive and has not yet logged as done.
struct BinkdTransfer {
  bool inbound = false;
  std::string name;         // the name as the file events show it
  std::string wireName;     // the name on the wire ("sending PATH as NAME")
  int64_t size = -1;        // -1 unknown
  int64_t offset = 0;       // where the transfer began (a resumed file)
};

// A file that did not arrive or was not sent whole: skipped or refused by
// one side, else broken off (`end` says which). `moved` is what went over
// the line, as far as the log tells it; in the reports' figures it counts
// as not moved.
LogEvent FailedFileEvent(const BinkdTransfer& file, FileEnd end, int64_t moved = 0) {
  const bool skipped = end == FileEnd::kSkipped || end == FileEnd::kRefused;
  LogEvent event;
  std::size_t figures = 1 + (file.size < 0 ? 1 : Digits(file.size));
  if (file.size >= 0 && file.offset > 0) figures += 3 + Digits(file.offset);
  figures += skipped ? 8 : 12;  // " skipped", " interrupted"
  NameFile(event, file.inbound, FileRoom(file.name, figures));
  event.fileEnd = end;
  event.moved = std::max<int64_t>(moved, 0);
  if (file.size < 0) {
    event.size = -1;
    event.rate = 0;
    event.bytes = -1;
    return event;
  }
  const int64_t resume = file.offset > 0 ? file.offset : 0;
  event.size = file.size;
  event.rate = skipped && resume == 0 ? 0 : -1;
  event.bytes = -(file.size - resume);
  return event;
}

// "sent: PATH (SIZE, RATE CPS, ADDR)" or "rcvd: NAME (...)": a file moved
// whole. `name`, `size` and `address` (the remote address the line names,
// if any) are filled from the line.
struct FileFigures {
  std::string name;
  int64_t size = 0;
  std::string address;
};

LogEvent DoneFileEvent(std::string_view text, FileFigures& figuresOut) {
  std::string_view rest = Sub(text, 6);
  std::string_view path;
  std::string_view figures;
  std::size_t open = rest.rfind(" (");
  if (open != std::string_view::npos) {
    path = rest.substr(0, open);
    figures = rest.substr(open + 2);
  } else {
    std::size_t pos = 0;
    while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t')) ++pos;
    path = WordUntil(rest.substr(pos), " \t");
    figures = Sub(rest, pos + path.size() + 2);
  }
  figuresOut.name = FileName(path);

  std::string_view sizeText = WordUntil(figures, ",");
  std::string_view rateText = Sub(figures, sizeText.size() + 1);
  while (!rateText.empty() && rateText.front() == ' ') rateText.remove_prefix(1);
  rateText = WordUntil(rateText, " \t.");
  const int64_t rate = std::max<int64_t>(LeadingNumber(rateText), 1);
  figuresOut.size = sizeText.empty() || sizeText[0] == '-' ? 0 : LeadingNumber(sizeText);
  const int64_t seconds = figuresOut.size / rate;
  std::size_t lastComma = figures.rfind(", ");
  figuresOut.address =
      lastComma == std::string_view::npos ? std::string() : AddressWord(figures.substr(lastComma + 2));

  // The size as binkd wrote it, the time the transfer took at its rate.
  LogEvent event;
  const std::size_t room = 1 + sizeText.size() + 5 + Digits(seconds / 60) + 3 + 2 + Digits(rate) + 4;
  NameFile(event, text[0] == 'r', FileRoom(figuresOut.name, room));
  if (sizeText.find_first_of(" \t") != std::string_view::npos) {
    // More than a number in front of the rate (a damaged line): its words
    // are read as any file's figures, in front of those of the transfer.
    std::string figures = LowerCase(sizeText);
    figures += " ok: " + std::to_string(seconds / 60) + ":" + IntToText(seconds % 60, 2) + ", " +
               std::to_string(rate);
    ReadFileFigures(figures, 0, event);
    return event;
  }
  std::size_t p = 0;
  static const CharSet kSizeEnds = MakeCharSet(" \t,");
  const std::string_view sizeWord = NextWordView(sizeText, p, kSizeEnds);
  const int64_t size = sizeWord.empty() ? -1 : StrToInt64(sizeWord);
  event.size = size;
  if (size == -1) {
    event.rate = 0;
    event.bytes = -1;
    return event;
  }
  event.done = true;
  event.seconds = int64_t{AsInt32(seconds / 60)} * 60 + seconds % 60;
  event.rate = AsInt32(rate);
  event.bytes = event.rate <= 0 ? -size : size;
  return event;
}

// The time of a line, and whether its date could be read.
struct Stamp {
  int32_t time = 0;
  bool undated = false;
};

// One process slot.
struct BinkdSlot {
  bool used = false;        // the slot is claimed
  int64_t process = 0;      // process that owns the slot
  bool incoming = false;    // opened by an incoming connection
  bool awaitingSession = false;  // opened by the server manager's "incoming
                                 // from" line, not yet handed to the session
  int32_t awaitingSince = 0;     // the time of that line
  bool connected = false;   // a connection event was held for it
  bool called = false;      // the process logged "call to": its session is outgoing
  bool handshakeDone = false;  // the session got past its handshake (password checked, files)
  bool requestPending = false;  // a request's SRIF was written; its processor runs next
  std::string note;         // "incoming from" text, later the remote's version
  std::string address;      // first remote address met (call or "addr:")
  bool addressed = false;   // the session was given the remote's address
  // The held event that gives the session the remote's address and
  // version, -1 none: the "done" line puts the address the session was for
  // into it.
  int64_t addressEvent = -1;
  std::string version;      // the remote's version text of that event
  // Ended by its "done" line with received files under way: binkd names
  // where each stopped ("receiving of NAME interrupted at N") behind that
  // line, so the session is handed on once it has, or at its process's
  // next other line.
  bool awaitingInterrupted = false;
  std::size_t summaryAt = 0;   // held event the "done" line's events start at
  Stamp summary;               // time of the "done" line
  std::string endedAddress;    // the address of the "done" line
  bool ended = false;       // a line that ends the session was taken
  uint64_t sequence = 0;    // order in which slots were claimed
  bool hasLast = false;
  Stamp last;               // time of the process's latest line
  int64_t bytesSent = 0;    // bytes of the files logged as sent
  int64_t bytesReceived = 0;  // bytes of the files logged as received
  std::vector<BinkdTransfer> transfers;  // files under way
  std::vector<LogEvent> events;  // held events, oldest first
  std::string failureText;  // the first error the process logged (FailureNote form)
};

// A session that ended with its "done" line: binkd may still log a file
// of it as interrupted behind that line.
struct BinkdEndedSession {
  int64_t process = 0;
  std::string address;               // the remote address of the "done" line
  std::vector<std::string> counted;  // files already counted as failed there
};

// Everything one BinkD line was found to be.
struct Found {
  std::vector<LogEvent> events;    // without their time
  bool ends = false;               // the line ends its process's session
  bool incomingFrom = false;       // the server manager's "incoming from"
  std::string note;                // its note
  int64_t received = 0;            // bytes of a file logged as received
  int64_t sent = 0;                // bytes of a file logged as sent
  bool addressEvent = false;       // the first event is the address event
  bool deferred = false;           // a "done" line waiting for interrupted files
  std::size_t summaryEvents = 0;   // the last events that the "done" line made

  // Ready for the next line; the event list keeps its room.
  void Clear() {
    events.clear();
    ends = incomingFrom = addressEvent = deferred = false;
    note.clear();
    received = sent = 0;
    summaryEvents = 0;
  }
};

LogEvent Kind(EventKind kind) {
  LogEvent event;
  event.kind = kind;
  return event;
}

// The event of a connection: a TCP/IP link of binkp's own speed.
LogEvent Connection(bool incoming) {
  LogEvent event = Kind(incoming ? EventKind::kIncomingConnect : EventKind::kOutgoingConnect);
  event.speed = kSpeedBinkp;
  event.onlineIsSession = true;
  return event;
}

// A session that failed; the first error its process logged says why.
// `cutOff` for a session that stopped without its "done" line: when its
// handshake had finished and no error was logged, the process was killed
// or cut off rather than failing its handshake.
// `early` is the error a process without a slot logged before.
LogEvent FailureEvent(const BinkdSlot* slot, bool cutOff = false, const std::string* early = nullptr) {
  LogEvent event = Kind(EventKind::kHandshakeFailure);
  FailureReason reason = FailureReason::kHandshakeFailed;
  if (cutOff && slot != nullptr && slot->handshakeDone) reason = FailureReason::kKilled;
  if (slot != nullptr && !slot->failureText.empty()) {
    event.failureText = slot->failureText;
  } else if (slot == nullptr && early != nullptr) {
    event.failureText = *early;
  } else {
    event.failureText = FailureReasonName(reason);
  }
  return event;
}

// The session's figures: its remote, the bytes each way; binkd gives no
// time on line: the session was on line from its first line to its last.
LogEvent SummaryEvent(const ConfigState& config, std::string_view address, int64_t received, int64_t sent) {
  LogEvent event = Kind(EventKind::kSummary);
  event.summaryValid = true;
  event.hasAddress = ReadAddressWord(config, address, event.address);
  constexpr int64_t kLargest = 999999999999999999LL;
  event.received = received > kLargest ? 0 : std::max<int64_t>(received, 0);
  event.sent = sent > kLargest ? 0 : std::max<int64_t>(sent, 0);
  event.online = 1;
  event.onlineIsSession = true;
  return event;
}

}  // namespace binkd_detail

using namespace binkd_detail;

struct BinkdParser::State {
  State(const ConfigState& config, DateClock& dates, ScanDiagnostics& diagnostics)
      : config(config), clock(dates), diagnostics(diagnostics) {}

  const ConfigState& config;
  LineClock clock;
  ScanDiagnostics& diagnostics;

  std::vector<BinkdSlot> slots;  // slot n is slots[n - 1]
  std::deque<BinkdEndedSession> recentlyEnded;  // the latest few, newest last
  std::unordered_map<int64_t, int> byProcess;  // process -> slot number
  // Slots waiting for their session, under each peer their note can name:
  // the note's first word and the text behind each "(" up to the next ")".
  std::unordered_multimap<std::string, int> awaitingByPeer;
  std::unordered_map<int64_t, int> awaitingOfProcess;  // process -> its waiting slots
  std::multiset<int32_t> awaitingTimes;  // when each waiting slot's connection was logged
  // The latest errors of processes that held no slot when they logged them
  // (at loglevel 2 a caller turned away logs its error before its "done"):
  // the slot the process claims next takes its error.
  std::deque<std::pair<int64_t, std::string>> slotlessErrors;
  std::map<uint64_t, int> bySequence;  // claimed slots, oldest first
  int firstFree = 1;             // lowest free slot number
  int highest = 0;               // highest slot number used
  uint64_t nextSequence = 1;
  std::size_t heldSlots = 0;     // slots claimed
  std::size_t heldEvents = 0;    // events held in all slots
  std::vector<LogEvent> handing;  // events of ended sessions, to be handed on
  Found found;                   // what the line in hand was found to be
  int64_t reported = 0;          // slots written to the self-log

  BinkdSlot& SlotAt(int number) { return slots[static_cast<std::size_t>(number - 1)]; }

  // A slot as new; its lists keep their room for the next session, unless
  // a long session made it large.
  static void Reset(BinkdSlot& slot) {
    constexpr std::size_t kKeptRoom = 64;
    std::vector<LogEvent> events = std::move(slot.events);
    std::vector<BinkdTransfer> transfers = std::move(slot.transfers);
    if (events.capacity() > kKeptRoom) events = std::vector<LogEvent>();
    events.clear();
    transfers.clear();
    slot = BinkdSlot{};
    slot.events = std::move(events);
    slot.transfers = std::move(transfers);
  }

  // An address alone, or the address event of a session that names the
  // remote's version: the remote's mailer.
  LogEvent AddressEvent(std::string_view word, const std::string* version) const {
    LogEvent event;
    event.addressLead = true;
    if (!ReadAddressWord(config, word, event.address)) return event;
    event.addressOk = true;
    if (version != nullptr && KeepsRemoteTexts(config.settings)) SetMailer(event, *version);
    return event;
  }
  // The remote's version for a session that has no address event: binkd's
  // "VER" text is the remote's software whole (`twitinfo` is for T-Mail's
  // "ADDR, using MAILER" text and would cut it at its first comma).
  LogEvent VersionAlone(const std::string& version) const {
    LogEvent event;
    event.addressLead = true;
    SetMailer(event, version);
    return event;
  }
  // The remote named its software but no address behind it: the session
  // keeps the version all the same.
  void KeepVersion(const BinkdSlot& slot, std::vector<LogEvent>& events) const {
    if (!slot.awaitingSession && slot.addressEvent < 0 && !slot.note.empty() && KeepsRemoteTexts(config.settings)) {
      events.push_back(VersionAlone(slot.note));
    }
  }
  static void SetMailer(LogEvent& event, std::string_view version) {
    event.mailer.assign(version);
    event.hasMailer = true;
  }
  LogEvent LoneAddress(std::string_view address) const {
    return AddressEvent(address.substr(0, kMaxLoneAddress), nullptr);
  }
  LogEvent SessionAddress(std::string_view address, const std::string& version) const {
    return AddressEvent(address.substr(0, kMaxAddressWord), &version);
  }

  void Hold(std::vector<LogEvent>& events, Stamp stamp, LogEvent event) {
    event.time = stamp.time;
    event.undated = stamp.undated;
    events.push_back(std::move(event));
  }

  void IndexAwaiting(int number);
  bool Settled(int32_t now) const;
  void NoteSlotlessError(int64_t process, std::string text) {
    constexpr std::size_t kKept = 16;
    TakeSlotlessError(process);
    slotlessErrors.emplace_back(process, std::move(text));
    if (slotlessErrors.size() > kKept) slotlessErrors.pop_front();
  }
  const std::string* SlotlessError(int64_t process) const {
    for (const auto& [p, text] : slotlessErrors)
      if (p == process) return &text;
    return nullptr;
  }
  std::string TakeSlotlessError(int64_t process) {
    std::string text;
    for (auto it = slotlessErrors.begin(); it != slotlessErrors.end(); ++it) {
      if (it->first != process) continue;
      text = std::move(it->second);
      slotlessErrors.erase(it);
      break;
    }
    return text;
  }
  void UnindexAwaiting(int number);
  void FreeSlot(int number);
  int ClaimSlot();
  void ReportSlot(int number);
  void ReportHeader();
  void ReportPendingOf(int64_t process);
  void EvictWhileFull();
  void HandOnSlot(int number);
  template <typename Test>
  int PendingIncoming(Test test);
  int PendingIncomingFrom(std::string_view peer);
  int HandOver(int number, int64_t process, Stamp stamp);
  void HoldBeforeSummary(BinkdSlot& slot, std::vector<LogEvent> events);
  void FinishEndedSession(int number);
  void NoteEndedSession(BinkdEndedSession ended);
  bool LateFile(int64_t process, int32_t time, const std::string& name, LogEvent& event);
  void Take(std::string_view line, EventTaker& out);
  void HandOn(EventTaker& out);
};

void BinkdParser::State::IndexAwaiting(int number) {
  const BinkdSlot& slot = SlotAt(number);
  for (std::string_view peer : NotePeers(slot.note)) awaitingByPeer.emplace(std::string(peer), number);
  ++awaitingOfProcess[slot.process];
  awaitingTimes.insert(slot.awaitingSince);
}

// Takes a waiting slot out of the index; its note has not changed since it
// was indexed (only the hand-over changes it).
void BinkdParser::State::UnindexAwaiting(int number) {
  const BinkdSlot& slot = SlotAt(number);
  if (!slot.awaitingSession) return;
  for (std::string_view peer : NotePeers(slot.note)) {
    auto [it, end] = awaitingByPeer.equal_range(std::string(peer));
    while (it != end) it = it->second == number ? awaitingByPeer.erase(it) : std::next(it);
  }
  auto count = awaitingOfProcess.find(slot.process);
  if (count != awaitingOfProcess.end() && --count->second <= 0) awaitingOfProcess.erase(count);
  if (auto at = awaitingTimes.find(slot.awaitingSince); at != awaitingTimes.end()) awaitingTimes.erase(at);
}

// True when nothing held matters to a scan that starts behind a line of
// time `now`: no session is open, and every connection still waiting for
// its session is stale.
bool BinkdParser::State::Settled(int32_t now) const {
  if (heldSlots == 0) return true;
  if (heldSlots != awaitingTimes.size()) return false;
  return int64_t{*awaitingTimes.rbegin()} + kStaleConnection < now;
}

void BinkdParser::State::FreeSlot(int number) {
  BinkdSlot& slot = SlotAt(number);
  if (!slot.used) return;
  UnindexAwaiting(number);
  bySequence.erase(slot.sequence);
  auto found = byProcess.find(slot.process);
  if (found != byProcess.end() && found->second == number) byProcess.erase(found);
  heldEvents -= slot.events.size();
  --heldSlots;
  Reset(slot);
  firstFree = std::min(firstFree, number);
}

// Claims slot firstFree and moves firstFree on to the lowest free slot.
int BinkdParser::State::ClaimSlot() {
  int number = firstFree;
  if (static_cast<std::size_t>(number) > slots.size()) slots.resize(number);
  BinkdSlot& slot = SlotAt(number);
  Reset(slot);
  slot.used = true;
  slot.sequence = nextSequence++;
  bySequence.emplace(slot.sequence, number);
  ++heldSlots;
  int next = number + 1;
  while (static_cast<std::size_t>(next) <= slots.size() && SlotAt(next).used) ++next;
  firstFree = next;
  highest = std::max(highest, firstFree);
  return number;
}

namespace {

// How a held event reads in the self-log: its line's time, what it is, and
// the address or file it names.
std::string EventText(const LogEvent& event) {
  static constexpr const char* kNames[] = {
      "line",       "call",         "ring",           "incoming connection", "outgoing connection",
      "summary",    "failure",      "handshake",      "password mismatch",   "protected",
      "unlisted",   "human caller", "clock set",      "external program",    "exiting",
      "returned",   "terminal left", "terminal entered", "modem",            "crash restore",
      "detected",   "sysop",        "started",        "file",                "late file"};
  const CalendarRecord at = SecondsToDate(event.time);
  std::string text = IntToText(at.day, 2) + "/" + IntToText(at.month, 2) + " " + IntToText(at.hour, 2) + ":" +
                     IntToText(at.minute, 2) + ":" + IntToText(at.second, 2) + " ";
  const auto kind = static_cast<std::size_t>(event.kind);
  text += event.addressLead ? "address" : kind < std::size(kNames) ? kNames[kind] : "?";
  if (event.addressOk || event.hasAddress) {
    const FtnAddress& a = event.address;
    text += " " + std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
            std::to_string(a.point);
  }
  if (event.kind == EventKind::kFile) text += (event.inbound ? " in " : " out ") + event.shownName;
  if (event.kind == EventKind::kHandshakeFailure || event.kind == EventKind::kModem) text += " " + event.failureText;
  return text;
}

}  // namespace

// Writes one slot's events in the leftover form and frees it.
void BinkdParser::State::ReportSlot(int number) {
  ++reported;
  BinkdSlot& slot = SlotAt(number);
  diagnostics.Note(3, std::string(1, kTreeBranch) + " [" + std::to_string(slot.process) + "]");
  for (std::size_t i = 0; i < slot.events.size(); ++i) {
    char mark = i + 1 == slot.events.size() ? kTreeLast : kTreeBranch;
    diagnostics.Note(3, std::string(1, mark) + kTreeLine + kTreeLine + " " + EventText(slot.events[i]));
  }
  FreeSlot(number);
}

void BinkdParser::State::ReportHeader() {
  diagnostics.Note(3, std::string(1, kTreeTop) + " (" + std::to_string(highest) + "/" + std::to_string(firstFree) +
                          ") BinkD memory leaks");
}

// A process that ends (the server manager, killed or restarted) hands no
// more connections over: the ones it left waiting go to the self-log.
void BinkdParser::State::ReportPendingOf(int64_t process) {
  if (awaitingOfProcess.count(process) == 0) return;
  bool first = true;
  for (int n = 1; n <= static_cast<int>(slots.size()); ++n) {
    const BinkdSlot& slot = SlotAt(n);
    if (!slot.used || !slot.awaitingSession || slot.process != process) continue;
    if (first) ReportHeader();
    first = false;
    ReportSlot(n);
  }
}

// Keeps the slots within their bounds by reporting the oldest one.
void BinkdParser::State::EvictWhileFull() {
  while (heldSlots > kMaxHeldSlots || heldEvents > kMaxHeldEvents) {
    if (bySequence.empty()) return;
    auto [sequence, oldest] = *bySequence.begin();
    if (!SlotAt(oldest).used || SlotAt(oldest).sequence != sequence) {
      bySequence.erase(bySequence.begin());  // a stale entry: dropped, so the loop always ends
      continue;
    }
    ReportHeader();
    ReportSlot(oldest);
  }
}

// Hands the events of a slot on and frees the slot.
void BinkdParser::State::HandOnSlot(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > slots.size()) return;
  BinkdSlot& slot = SlotAt(number);
  heldEvents -= slot.events.size();  // handed on, no longer held
  if (handing.empty()) {
    handing.swap(slot.events);
  } else {
    for (LogEvent& event : slot.events) handing.push_back(std::move(event));
  }
  slot.events.clear();
  FreeSlot(number);
}

// The oldest slot opened by "incoming from" and not yet handed over whose
// note satisfies the test.
template <typename Test>
int BinkdParser::State::PendingIncoming(Test test) {
  int best = 0;
  for (int n = 1; n <= static_cast<int>(slots.size()); ++n) {
    const BinkdSlot& slot = SlotAt(n);
    if (slot.used && slot.awaitingSession && !slot.note.empty() && test(slot.note) &&
        (best == 0 || slot.sequence < SlotAt(best).sequence))
      best = n;
  }
  return best;
}

// PendingIncoming with NoteNamesPeer as the test, found through the index
// of waiting slots rather than by testing every slot.
int BinkdParser::State::PendingIncomingFrom(std::string_view peer) {
  if (peer.find(')') != std::string_view::npos) {
    return PendingIncoming([&](const std::string& note) { return NoteNamesPeer(note, peer); });
  }
  int best = 0;
  auto [it, end] = awaitingByPeer.equal_range(std::string(peer));
  for (; it != end; ++it) {
    const BinkdSlot& slot = SlotAt(it->second);
    if (slot.used && slot.awaitingSession && !slot.note.empty() && NoteNamesPeer(slot.note, peer) &&
        (best == 0 || slot.sequence < SlotAt(best).sequence))
      best = it->second;
  }
  return best;
}

// Gives the pending incoming slot to the session process. Events the
// process already holds follow the slot's own (they were logged after it).
// The server manager may log the connection after the session's process
// logged its first line (both write the same log): the connection then
// takes the time of that line, so that the session does not see its own
// first lines as lines out of order.
int BinkdParser::State::HandOver(int number, int64_t process, Stamp stamp) {
  // Only times of lines with a readable date count.
  Stamp first = stamp;
  auto own = byProcess.find(process);
  if (own != byProcess.end() && own->second != number) {
    int old = own->second;
    BinkdSlot& from = SlotAt(old);
    BinkdSlot& to = SlotAt(number);
    if (from.addressEvent >= 0 && to.addressEvent < 0) {
      to.addressEvent = static_cast<int64_t>(to.events.size()) + from.addressEvent;
      to.version = from.version;
    }
    if (!from.events.empty() && !from.events.front().undated &&
        (first.undated || from.events.front().time < first.time)) {
      first = Stamp{from.events.front().time, false};
    }
    // The events stay held, in the slot they move to.
    for (LogEvent& event : from.events) to.events.push_back(std::move(event));
    from.events.clear();
    if (to.address.empty()) to.address = from.address;
    FreeSlot(old);
  }
  UnindexAwaiting(number);
  BinkdSlot& slot = SlotAt(number);
  for (LogEvent& event : slot.events) {
    if (event.kind != EventKind::kRing) break;
    if (!first.undated && !event.undated) event.time = std::min(event.time, first.time);
  }
  slot.process = process;
  slot.note.clear();
  slot.awaitingSession = false;
  byProcess[process] = number;
  return number;
}

// Events of files of an ended session, held before its "done" line's
// events with that line's time (a later time would make the session skip
// the summary as a line out of order), behind the address they are filed
// under.
void BinkdParser::State::HoldBeforeSummary(BinkdSlot& slot, std::vector<LogEvent> events) {
  std::vector<LogEvent> held;
  if (!slot.endedAddress.empty()) Hold(held, slot.summary, LoneAddress(slot.endedAddress));
  for (LogEvent& event : events) Hold(held, slot.summary, std::move(event));
  const std::size_t at = std::min(slot.summaryAt, slot.events.size());
  slot.events.insert(slot.events.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(held.begin()),
                     std::make_move_iterator(held.end()));
  slot.summaryAt = at + held.size();
  heldEvents += held.size();
}

// Ends the wait of an ended session for its interrupted files: those not
// named count with the size they were offered with; the session is handed
// on.
void BinkdParser::State::FinishEndedSession(int number) {
  BinkdSlot& slot = SlotAt(number);
  std::vector<LogEvent> events;
  for (const BinkdTransfer& file : slot.transfers) events.push_back(FailedFileEvent(file, FileEnd::kInterrupted));
  if (!events.empty()) HoldBeforeSummary(slot, std::move(events));
  slot.transfers.clear();
  slot.awaitingInterrupted = false;
  HandOnSlot(number);
}

void BinkdParser::State::NoteEndedSession(BinkdEndedSession ended) {
  recentlyEnded.push_back(std::move(ended));
  if (recentlyEnded.size() > kRecentlyEnded) recentlyEnded.pop_front();
}

// "receiving of NAME interrupted" behind the "done" line of its session: a
// failed file of the session's node, unless the "done" line already counted
// it (a loglevel that logs "receiving" lines). True when `event` is filled.
bool BinkdParser::State::LateFile(int64_t process, int32_t time, const std::string& name, LogEvent& event) {
  auto ended = std::find_if(recentlyEnded.rbegin(), recentlyEnded.rend(),
                            [&](const BinkdEndedSession& e) { return e.process == process; });
  if (ended == recentlyEnded.rend() || ended->address.empty()) return false;
  if (std::find(ended->counted.begin(), ended->counted.end(), name) != ended->counted.end()) return false;
  ended->counted.push_back(name);
  event = Kind(EventKind::kLateFile);
  if (!ReadAddressWord(config, ended->address, event.address)) return false;
  event.time = time;
  event.inbound = true;
  event.shownName = Cut(name, kFileNameLength);
  return true;
}

namespace {

// Takes the file under way with the given name and direction out of the
// slot; a transfer with the size unknown when there is none.
BinkdTransfer TakeTransfer(BinkdSlot* slot, bool inbound, const std::string& name) {
  BinkdTransfer found;
  found.inbound = inbound;
  found.name = name;
  if (slot == nullptr) return found;
  auto it = std::find_if(slot->transfers.begin(), slot->transfers.end(), [&](const BinkdTransfer& t) {
    return t.inbound == inbound && (t.name == name || t.wireName == name);
  });
  if (it == slot->transfers.end()) return found;
  found = *it;
  slot->transfers.erase(it);
  return found;
}

// "receiving of NAME interrupted at POSITION": the file under way, taken
// out of the slot, with what arrived as its size: the position it stopped
// at is what the file holds, less the offset it resumed from.
BinkdTransfer InterruptedTransfer(BinkdSlot* slot, std::string_view text) {
  BinkdTransfer file = TakeTransfer(slot, true, FileName(WordUntil(Sub(text, 13), " \t")));
  const std::size_t at = text.find(" interrupted at ");
  if (at != std::string_view::npos && Sub(text, at + 16, 1).find_first_of("0123456789") == 0) {
    file.size = LeadingNumber(Sub(text, at + 16));
    file.offset = std::min(file.offset, file.size);
  }
  return file;
}

// A received file that stopped at the position its size now holds: what
// arrived is that position less the offset it resumed from.
LogEvent InterruptedFileEvent(const BinkdTransfer& file) {
  return FailedFileEvent(file, FileEnd::kInterrupted, file.size < 0 ? 0 : file.size - file.offset);
}

// "receiving NAME (SIZE byte(s), off OFFSET)", "sending PATH as NAME (SIZE)"
// and "sending NAME from OFFSET": a file under way.
void NoteTransfer(std::string_view text, BinkdSlot* slot) {
  if (slot == nullptr) return;
  if (Begins(text, "receiving ")) {
    std::string_view rest = Sub(text, 10);
    std::size_t open = rest.rfind(" (");
    if (open == std::string_view::npos) return;
    BinkdTransfer file;
    file.inbound = true;
    file.name = FileName(rest.substr(0, open));
    std::string_view figures = Sub(rest, open + 2);
    file.size = LeadingNumber(figures);
    std::size_t off = figures.find("off ");
    file.offset = off == std::string_view::npos ? 0 : LeadingNumber(Sub(figures, off + 4));
    slot->transfers.push_back(std::move(file));
    return;
  }
  std::string_view rest = Sub(text, 8);
  std::size_t as = rest.rfind(" as ");
  std::size_t open = rest.rfind(" (");
  if (as != std::string_view::npos && open != std::string_view::npos && as < open) {
    BinkdTransfer file;
    file.name = FileName(rest.substr(0, as));
    file.wireName = FileName(rest.substr(as + 4, open - as - 4));
    file.size = LeadingNumber(Sub(rest, open + 2));
    slot->transfers.push_back(std::move(file));
    return;
  }
  std::size_t from = rest.rfind(" from ");
  if (from != std::string_view::npos) {
    std::string name = FileName(rest.substr(0, from));
    for (BinkdTransfer& t : slot->transfers) {
      if (!t.inbound && (t.name == name || t.wireName == name)) t.offset = LeadingNumber(Sub(rest, from + 6));
    }
  }
}

// True when the line holds ": unknown host". The search looks for the
// rarer "unknown host" and then at the two characters in front: the times
// of every line are full of colons.
bool HasUnknownHost(std::string_view line) {
  // The "k" of "unknown" is rare in binkd's texts: it is looked for first.
  constexpr std::string_view kHost = ": unknown host";
  constexpr std::size_t kK = 4;  // where the "k" stands in kHost
  for (std::size_t at = line.find('k', kK); at != std::string_view::npos; at = line.find('k', at + 1)) {
    if (line.substr(at - kK, kHost.size()) == kHost) return true;
  }
  return false;
}

// One BinkD line being taken: what the line is, its process's slot, and
// what it makes. The handlers of kBinkdRows fill it.
struct BinkdLine {
  BinkdParser::State& state;
  std::string_view line;
  std::string_view text;     // the text behind the process number
  int64_t process;
  Stamp stamp;               // the line's time
  BinkdSlot* slot;           // the process's slot; null when it has none
  bool incoming;             // the slot was opened by an incoming connection
  bool connectedBefore;      // a connection event was held for the slot before
  bool connects = false;     // the line is a connection
  bool addressed = false;    // the line gives the session its address
  bool calls = false;        // the line is the process's "call to"
  bool handshaken = false;   // the line shows the handshake finished
  std::string newAddress;    // an address the line names
  Found& out;
  EventTaker& taker;

  void Add(LogEvent event) { out.events.push_back(std::move(event)); }

  void NoAnswer();
  void Closed();
  void IncomingSession();
  void OutgoingSession();
  void Connected();
  void Version();
  void Addr();
  void RequestProcessor();
  void RequestSrif();
  void Executing();
  void CallTo();
  void Sysop();
  void Nodelist();
  void Protected();
  void Crypt();
  void PasswordProblem();
  void FileDone();
  void Skipping();
  void ReceivingInterrupted();
  void SkippedByRemote();
  void Transfer();
  void Done();
  void IncomingFrom();
};

// The remote could not be reached: a call no one answered, which ends the
// session.
void BinkdLine::NoAnswer() {
  LogEvent event = Kind(EventKind::kModem);
  event.modem = ModemAnswer::kBusy;
  event.failureText = "no answer: " + FailureNote(text);
  Add(std::move(event));
  out.ends = true;
}

// The process ended, or a new binkd started: its session is over.
void BinkdLine::Closed() { out.ends = true; }

// "incoming session with HOST [IP]": the connection of an incoming session.
void BinkdLine::IncomingSession() {
  Add(Connection(true));
  incoming = true;
  connects = true;
}

// "outgoing session with HOST": a call connected.
void BinkdLine::OutgoingSession() {
  if (!connectedBefore) Add(Connection(false));
  connects = true;
}

// "connected": a connection, incoming or outgoing as the slot was opened.
void BinkdLine::Connected() {
  Add(Connection(incoming));
  connects = true;
}

// "VER ...": the remote's software, kept for its address event.
void BinkdLine::Version() {
  if (slot != nullptr) slot->note = CutRemoteText(Sub(text, 4), kMaxNote);
}

// "addr: ADDR": the remote's address; the first behind its version makes
// the session's address event.
void BinkdLine::Addr() {
  newAddress = AddressWord(Sub(text, 6));
  if (slot != nullptr && !slot->note.empty() && !newAddress.empty()) {
    // A call is for the node called, whatever AKA the remote names first;
    // an incoming session's address is settled by its "done" line.
    Add(state.SessionAddress(slot->address.empty() ? newAddress : slot->address, slot->note));
    out.addressEvent = true;
    slot->version = slot->note;
    slot->note.clear();
    addressed = true;
  }
}

void BinkdLine::RequestSrif() {
  if (slot != nullptr) slot->requestPending = true;
}

// "executing `COMMAND'": a program binkd runs; behind a request's SRIF it
// is the request processor.
void BinkdLine::Executing() {
  if (slot == nullptr || !slot->requestPending) return;
  slot->requestPending = false;
  LogEvent run = Kind(EventKind::kExternalRun);
  run.request = true;
  Add(std::move(run));
  Add(Kind(EventKind::kExternalReturned));
}

void BinkdLine::RequestProcessor() {
  // binkd hands a received request to the external processor: the
  // session's request was answered by it.
  LogEvent run = Kind(EventKind::kExternalRun);
  const std::string name = LowerCase(Sub(text, 4, text.find(',') - 4).substr(0, kMaxRequestName));
  run.request = Contains(name, ".req") || Contains(name, ".rq");
  Add(std::move(run));
  Add(Kind(EventKind::kExternalReturned));
}

// "call to ADDR": an outgoing call.
void BinkdLine::CallTo() {
  newAddress = AddressWord(Sub(text, 8));
  LogEvent call = Kind(EventKind::kCall);
  // "call to" is as long as T-Mail's "calling": the call's words stand
  // where the call reader looks for them.
  const std::string lower = LowerCase(text.substr(0, kMaxFileLine));
  ReadCall(state.config, lower, 7, call);
  // Should the call fail its session, the reports name it as the other
  // mailers' calls: "calling ADDR".
  call.failureText = "calling" + std::string(Sub(text, 7, kMaxFileLine - 7));
  Add(std::move(call));
  addressed = true;
  calls = true;
}

// "ZYZ NAME": the remote's sysop.
void BinkdLine::Sysop() {
  LogEvent event = Kind(EventKind::kSysop);
  event.hasSysop = KeepsRemoteTexts(state.config.settings);
  if (!event.hasSysop) {
    Add(std::move(event));
    return;
  }
  std::string name = CutRemoteText(Sub(text, 4), kMaxSysopText);
  std::replace(name.begin(), name.end(), '_', ' ');
  event.sysop = CutRemoteText(ApplyTwitInfo(state.config.settings.twitinfo, name), kSysopLength);
  Add(std::move(event));
}

// "NDL ...": the handshake went through: binkp.
void BinkdLine::Nodelist() {
  LogEvent event = Kind(EventKind::kHandshake);
  event.flags = kBinkp;
  Add(std::move(event));
}

// "pwd protected session".
void BinkdLine::Protected() {
  Add(Kind(EventKind::kProtected));
  handshaken = true;
}

// "session in CRYPT mode": the handshake has finished; nothing for the
// figures.
void BinkdLine::Crypt() {
  if (slot != nullptr) slot->handshakeDone = true;
}

// The password the remote sent stays out of the event.
void BinkdLine::PasswordProblem() { Add(Kind(EventKind::kPasswordMismatch)); }

// "sent: ..." or "rcvd: ...": a file moved whole.
void BinkdLine::FileDone() {
  FileFigures figures;
  LogEvent file = DoneFileEvent(text, figures);
  newAddress = figures.address;
  const bool inbound = text[0] == 'r';
  const BinkdTransfer done = TakeTransfer(slot, inbound, figures.name);
  const int64_t moved = std::max<int64_t>(figures.size - done.offset, 0);
  // Below loglevel 3 no "addr:" line names the caller of an incoming
  // session; the file's own address files it under the right node.
  if (!newAddress.empty() && (slot == nullptr || !slot->addressed)) {
    Add(state.LoneAddress(newAddress));
    addressed = true;
  }
  file.fileEnd = file.done ? FileEnd::kDone : FileEnd::kInterrupted;
  file.moved = file.done ? moved : 0;
  Add(std::move(file));
  handshaken = true;
  out.received = inbound ? moved : 0;
  out.sent = inbound ? 0 : moved;
}

void BinkdLine::Skipping() {
  // "skipping NAME (non-destructive, SIZE byte(s), mask MASK)": a file the
  // remote offered and this side refused.
  std::string_view rest = Sub(text, 9);
  std::size_t open = rest.find(" (");
  BinkdTransfer file = TakeTransfer(slot, true, FileName(rest.substr(0, std::min(open, rest.size()))));
  if (open != std::string_view::npos) {
    std::string_view figures = Sub(rest, open + 2);
    std::size_t comma = figures.find(", ");
    if (comma != std::string_view::npos && Sub(figures, comma + 2, 1).find_first_of("0123456789") == 0) {
      file.size = LeadingNumber(Sub(figures, comma + 2));
    }
  }
  file.offset = 0;
  // "(destructive, ...)": the remote deletes the file; "(non-destructive"
  // keeps it to send again.
  const bool destructive = open != std::string_view::npos && Begins(Sub(rest, open + 2), "destructive");
  Add(FailedFileEvent(file, destructive ? FileEnd::kRefused : FileEnd::kSkipped));
}

void BinkdLine::ReceivingInterrupted() {
  // "receiving of NAME interrupted at POSITION": the file did not arrive.
  // binkd may log it behind the session's "done" line, which has already
  // counted the file as failed: then the process has no slot any more.
  if (slot != nullptr) {
    Add(InterruptedFileEvent(InterruptedTransfer(slot, text)));
    return;
  }
  LogEvent late;
  if (state.LateFile(process, stamp.time, FileName(WordUntil(Sub(text, 13), " \t")), late)) taker.Take(late);
}

void BinkdLine::SkippedByRemote() {
  // "NAME skipped by remote": a file this side offered and the remote refused.
  std::string_view name = text.substr(0, text.size() - 18);
  Add(FailedFileEvent(TakeTransfer(slot, false, FileName(name)), FileEnd::kSkipped));
}

// "receiving NAME (...)" or "sending NAME as NAME (...)": a file under way,
// nothing for the session until it ends.
void BinkdLine::Transfer() {
  NoteTransfer(text, slot);
  if (slot != nullptr) slot->handshakeDone = true;
}

// "done (to|from ADDR, OK|failed, S/R: Fs/Fr (Bs/Br bytes))": the session's
// end with its figures, after a failure for a failed session. A failed
// session gets its address first, so that the summary stays in it.
void BinkdLine::Done() {
  BinkdEndedSession ended;
  ended.process = process;
  std::string_view rest = Sub(text, 6);
  if (Begins(rest, "to ")) {
    rest.remove_prefix(3);
  } else if (Begins(rest, "from ")) {
    rest.remove_prefix(5);
  }
  std::string address = AddressWord(rest);
  if (address.empty() && slot != nullptr) address = slot->address;
  ended.address = address;
  std::string_view afterAddress = Sub(rest, WordUntil(rest, ",").size() + 1);
  while (!afterAddress.empty() && afterAddress.front() == ' ') afterAddress.remove_prefix(1);
  const bool failed = WordUntil(afterAddress, ",") == "failed";
  std::string_view sent = "0";
  std::string_view received = "0";
  std::size_t sr = text.find("S/R: ");
  if (sr != std::string_view::npos) {
    std::size_t open = text.find('(', sr);
    if (open != std::string_view::npos) {
      std::string_view figures = Sub(text, open + 1);
      std::string_view first = WordUntil(figures, "/");
      std::string_view second = WordUntil(Sub(figures, first.size() + 1), " ");
      if (!first.empty()) sent = first;
      if (!second.empty()) received = second;
    }
  }
  if (slot != nullptr) state.KeepVersion(*slot, out.events);
  static const CharSet kNumberEnds = MakeCharSet(" \t/,");
  std::size_t p = 0;
  const int64_t r = StrToInt64(NextWordView(received, p, kNumberEnds));
  p = 0;
  const int64_t s = StrToInt64(NextWordView(sent, p, kNumberEnds));
  if (address.empty()) {
    // Nothing tells who it was: the session ends all the same. binkd
    // logged it, so it counts even within one second.
    if (failed) {
      LogEvent failure = FailureEvent(slot, false, state.SlotlessError(process));
      failure.onlineIsSession = true;
      Add(std::move(failure));
    } else {
      Add(Kind(EventKind::kStarted));
    }
  } else {
    if (failed) {
      Add(state.LoneAddress(address));
      Add(FailureEvent(slot, false, state.SlotlessError(process)));
    }
    Add(SummaryEvent(state.config, address, r, s));
  }
  out.summaryEvents = out.events.size();
  if (slot != nullptr && !ended.address.empty() && slot->addressEvent >= 0 &&
      static_cast<std::size_t>(slot->addressEvent) < slot->events.size()) {
    // The session was for the address of the "done" line, which need not
    // be the first one the remote presented.
    LogEvent& held = slot->events[static_cast<std::size_t>(slot->addressEvent)];
    const Stamp stamp{held.time, held.undated};
    held = state.SessionAddress(ended.address, slot->version);
    held.time = stamp.time;
    held.undated = stamp.undated;
  }
  if (slot != nullptr && !slot->transfers.empty()) {
    // Files still under way when the session ended did not arrive. They
    // follow the address, so that they are filed under their node. A
    // received one waits for the line that names where it stopped.
    std::vector<LogEvent> events;
    std::vector<BinkdTransfer> receiving;
    for (const BinkdTransfer& file : slot->transfers) {
      ended.counted.push_back(file.name);
      if (file.inbound) {
        receiving.push_back(file);
      } else {
        events.push_back(FailedFileEvent(file, FileEnd::kInterrupted));
      }
    }
    if (!events.empty() && !ended.address.empty()) events.insert(events.begin(), state.LoneAddress(ended.address));
    slot->transfers = std::move(receiving);
    for (LogEvent& event : out.events) events.push_back(std::move(event));
    out.events = std::move(events);
  }
  if (slot != nullptr && !slot->transfers.empty()) {
    out.deferred = true;
    slot->endedAddress = ended.address;
    slot->summary = stamp;
  } else {
    out.ends = true;
  }
  state.NoteEndedSession(std::move(ended));
}

// "incoming from IP (PORT)": the server manager took a connection; the
// session process that takes it over names the same peer.
void BinkdLine::IncomingFrom() {
  Add(Kind(EventKind::kRing));
  out.incomingFrom = true;
  out.note = Cut(Sub(text, 14), kMaxNote);
}

bool Always(std::string_view) { return true; }

// A row of the BinkD table: a text that starts with `prefix` (an empty one
// is tried on every text) and passes `test` is taken by `handle`. Rows are
// tried in table order; the first that fits takes the line. `sample` is a
// line as binkd logs it that this row must take: the table's check feeds
// every sample, so a row shadowed by another, or one whose text binkd
// never writes, shows at once.
struct BinkdRow {
  std::string_view prefix;
  bool (*test)(std::string_view text);
  void (BinkdLine::*handle)();
  std::string_view sample;
};

constexpr BinkdRow kBinkdRows[] = {
    {"unable to connect", Always, &BinkdLine::NoAnswer,
     "? 16 Dec 04:55:28 [100] unable to connect: Connection refused"},
    {"connection to ", [](std::string_view t) { return Contains(t, " failed"); }, &BinkdLine::NoAnswer,
     "? 16 Dec 04:55:28 [100] connection to 2:5020/100@fidonet failed"},
    {"getaddrinfo failed", Always, &BinkdLine::NoAnswer,
     "? 16 Dec 04:55:28 [100] getaddrinfo failed: Name or service not known (-2)"},
    {"session closed, quitting...", Always, &BinkdLine::Closed,
     "+ 16 Dec 04:55:28 [100] session closed, quitting..."},
    {"got signal #", Always, &BinkdLine::Closed, "- 16 Dec 04:55:28 [100] got signal #15."},
    {"BEGIN,", Always, &BinkdLine::Closed, "- 16 Dec 04:55:28 [100] BEGIN, binkd/1.1a-112/Linux -C /etc/binkd.conf"},
    {"BEGIN standalone,", Always, &BinkdLine::Closed,
     "- 16 Dec 04:55:28 [100] BEGIN standalone, binkd/1.1a-112/Linux -s /etc/binkd.conf"},
    {"BEGIN service '", Always, &BinkdLine::Closed,
     "- 16 Dec 04:55:28 [100] BEGIN service 'binkd', binkd/1.1a-112/Win32 -T binkd.cfg"},
    {"incoming session with ", Always, &BinkdLine::IncomingSession,
     "+ 16 Dec 04:55:28 [100] incoming session with host.example.net [10.0.0.9]"},
    {"outgoing session with ", Always, &BinkdLine::OutgoingSession,
     "+ 16 Dec 04:55:28 [100] outgoing session with host.example.net:24554 [10.0.0.9]"},
    {"connected",
     [](std::string_view t) { return !Begins(t, "connected to proxy") && !Begins(t, "connected to socks"); },
     &BinkdLine::Connected, "  16 Dec 04:55:28 [100] connected"},
    {"VER", Always, &BinkdLine::Version, "  16 Dec 04:55:28 [100] VER binkd/1.1a-112/Linux binkp/1.1"},
    {"addr:", Always, &BinkdLine::Addr, "  16 Dec 04:55:28 [100] addr: 2:5020/100@fidonet"},
    {"got ", IsRequestProcessor, &BinkdLine::RequestProcessor,
     "  16 Dec 04:55:28 [100] got 00010064.req, starting /usr/local/bin/freq 00010064.req"},
    {"got ", IsRequestSrif, &BinkdLine::RequestSrif,
     "  16 Dec 04:55:28 [100] got 00010064.REQ, delayed creating SRIF /tmp/00010064.srf"},
    {"executing ", Always, &BinkdLine::Executing,
     "  16 Dec 04:55:28 [100] executing `/usr/local/bin/freq /tmp/00010064.srf'"},
    {"call to", Always, &BinkdLine::CallTo, "+ 16 Dec 04:55:28 [100] call to 2:5020/100@fidonet"},
    {"ZYZ", Always, &BinkdLine::Sysop, "  16 Dec 04:55:28 [100] ZYZ Ivan Petrov"},
    {"NDL", Always, &BinkdLine::Nodelist, "  16 Dec 04:55:28 [100] NDL 115200,TCP,BINKP"},
    {"pwd protected session", Always, &BinkdLine::Protected,
     "  16 Dec 04:55:28 [100] pwd protected session (MD5)"},
    {"session in CRYPT mode", Always, &BinkdLine::Crypt, "  16 Dec 04:55:28 [100] session in CRYPT mode"},
    // Texts of a session refused for its password. "unexpected password
    // digest from the remote" is not one of them: binkd goes on with that
    // session unprotected.
    {"unexpected password from the remote", Always, &BinkdLine::PasswordProblem,
     "? 16 Dec 04:55:28 [100] unexpected password from the remote on outgoing call: `secret'"},
    {"Bad password", Always, &BinkdLine::PasswordProblem, "? 16 Dec 04:55:28 [100] Bad password"},
    {"incorrect password", Always, &BinkdLine::PasswordProblem,
     "? 16 Dec 04:55:28 [100] incorrect password from 2:5020/100@fidonet"},
    {"rerror: Bad password", Always, &BinkdLine::PasswordProblem,
     "? 16 Dec 04:55:28 [100] rerror: Bad password"},
    {"`", [](std::string_view t) { return Contains(t, "': incorrect password"); }, &BinkdLine::PasswordProblem,
     "? 16 Dec 04:55:28 [100] `secret': incorrect password"},
    {"sent:", Always, &BinkdLine::FileDone,
     "+ 16 Dec 04:55:28 [100] sent: /var/spool/ftn/outb/a.pkt (2000, 2000.00 CPS, 2:5020/100@fidonet)"},
    {"rcvd:", Always, &BinkdLine::FileDone,
     "+ 16 Dec 04:55:28 [100] rcvd: b.zip (600, 600.00 CPS, 2:5020/100@fidonet)"},
    {"skipping ", [](std::string_view t) { return !Contains(t, "busy, skipping"); }, &BinkdLine::Skipping,
     "+ 16 Dec 04:55:28 [100] skipping b.zip (non-destructive, 600 byte(s), mask *.zip)"},
    {"receiving of ", [](std::string_view t) { return Contains(t, " interrupted"); },
     &BinkdLine::ReceivingInterrupted, "? 16 Dec 04:55:28 [100] receiving of b.zip interrupted at 300"},
    {"", [](std::string_view t) { return t.ends_with(" skipped by remote"); }, &BinkdLine::SkippedByRemote,
     "+ 16 Dec 04:55:28 [100] b.zip skipped by remote"},
    {"receiving ", [](std::string_view t) { return !Begins(t, "receiving of "); }, &BinkdLine::Transfer,
     "+ 16 Dec 04:55:28 [100] receiving b.zip (600 byte(s), off 0)"},
    {"sending ", Always, &BinkdLine::Transfer,
     "+ 16 Dec 04:55:28 [100] sending /var/spool/ftn/outb/a.pkt as a.pkt (2000)"},
    {"done (", Always, &BinkdLine::Done,
     "+ 16 Dec 04:55:28 [100] done (to 2:5020/100@fidonet, OK, S/R: 1/1 (2000/600 bytes))"},
    {"incoming from", Always, &BinkdLine::IncomingFrom, "+ 16 Dec 04:55:28 [100] incoming from 10.0.0.9 (35081)"},
};

// The rows a text can fit, by its first byte: the rows whose prefix starts
// with that byte and the rows tried on every text, in table order.
struct BinkdRowIndex {
  std::array<std::vector<uint8_t>, 256> rows;
  BinkdRowIndex() {
    for (std::size_t r = 0; r < std::size(kBinkdRows); ++r) {
      const std::string_view prefix = kBinkdRows[r].prefix;
      for (std::size_t c = 0; c < rows.size(); ++c) {
        if (prefix.empty() || static_cast<unsigned char>(prefix[0]) == c) rows[c].push_back(static_cast<uint8_t>(r));
      }
    }
  }
};

constexpr int kUnknownHostRow = -2;

// The row that takes a line with this text, or -1. A line that names an
// unknown host anywhere is a call no one answered, whatever its text.
int BinkdRowOf(std::string_view line, std::string_view text) {
  if (HasUnknownHost(line)) return kUnknownHostRow;
  if (text.empty()) return -1;
  static const BinkdRowIndex kIndex;
  for (uint8_t r : kIndex.rows[static_cast<unsigned char>(text[0])]) {
    const BinkdRow& row = kBinkdRows[r];
    if (text.starts_with(row.prefix) && row.test(text)) return r;
  }
  return -1;
}

// Hands the line to the row of the table that takes it.
void TakeBinkdLine(BinkdLine& b) {
  const int r = BinkdRowOf(b.line, b.text);
  if (r == kUnknownHostRow) {
    b.NoAnswer();
  } else if (r >= 0) {
    (b.*kBinkdRows[r].handle)();
  }
}

// The process number stands between "[" (column 19) and "]"; the text
// starts two characters behind the "]".
struct BinkdLineParts {
  std::string_view process;
  std::string_view text;
};

BinkdLineParts SplitBinkdLine(std::string_view line) {
  const std::size_t close = line.find(']', std::min<std::size_t>(19, line.size()));
  if (close == std::string_view::npos) return {Sub(line, 19), {}};
  return {line.substr(19, close - 19), Sub(line, close + 2)};
}

}  // namespace

std::size_t BinkdTextRows() { return std::size(kBinkdRows); }

std::string_view BinkdTextSample(std::size_t row) { return kBinkdRows[row].sample; }

int BinkdTextRowOf(std::string_view line) { return BinkdRowOf(line, SplitBinkdLine(line).text); }

void BinkdParser::State::Take(std::string_view line, EventTaker& out) {
  const BinkdLineParts parts = SplitBinkdLine(line);
  const int64_t process = StrToInt(parts.process);
  std::string_view text = parts.text;
  // A line whose day does not begin with 0 to 3 has no date: its events
  // still tell the slot what it holds, but are not handed on.
  const Stamp stamp{clock.MailerTime(line), !(line.size() > 2 && line[2] >= '0' && line[2] <= '3')};

  // The slot of the line's process; a "session with" line may take over the
  // slot that the server manager opened for the same incoming connection.
  int slotNumber = 0;
  auto own = byProcess.find(process);
  if (own != byProcess.end()) slotNumber = own->second;
  if (Begins(text, "session with") && !(slotNumber != 0 && SlotAt(slotNumber).called)) {
    // binkd 0.9 names the peer the "incoming from" line named: the session
    // that takes the connection over is a connection of its own. A process
    // that called logs "session with" for its own outgoing connection: the
    // pending one belongs to a process that did not call.
    int pending = PendingIncoming([&](const std::string& note) { return Contains(line, note); });
    if (pending != 0) {
      slotNumber = HandOver(pending, process, stamp);
      text = "connected";
    }
  } else if (Begins(text, "incoming session with ")) {
    std::string_view peer = SessionPeer(Sub(text, 22));
    int pending = PendingIncomingFrom(peer);
    if (pending != 0) slotNumber = HandOver(pending, process, stamp);
  }
  BinkdSlot* slot = slotNumber != 0 ? &SlotAt(slotNumber) : nullptr;
  if (slot != nullptr && slot->awaitingInterrupted) {
    if (Begins(text, "receiving of ") && Contains(text, " interrupted")) {
      std::vector<LogEvent> events;
      events.push_back(InterruptedFileEvent(InterruptedTransfer(slot, text)));
      HoldBeforeSummary(*slot, std::move(events));
      if (slot->transfers.empty()) FinishEndedSession(slotNumber);
      return;
    }
    FinishEndedSession(slotNumber);
    slot = nullptr;
    slotNumber = 0;
  }
  // A session that never ends ends at the time of its process's last line.
  if (slot != nullptr) {
    slot->hasLast = true;
    slot->last = stamp;
  }

  // Errors are logged with "!" or "?": the first one of a session is its
  // failure's reason, should the session fail.
  if ((slot == nullptr || slot->failureText.empty()) && !line.empty() && (line[0] == '!' || line[0] == '?') &&
      ClassifyFailure(text) != FailureReason::kNone) {
    if (slot != nullptr) {
      slot->failureText = FailureNote(text);
    } else {
      NoteSlotlessError(process, FailureNote(text));
    }
  }
  found.Clear();
  BinkdLine taken{*this, line, text, process, stamp, slot, slot != nullptr && slot->incoming,
                  slot != nullptr && slot->connected, false, false, false, false, {}, found, out};
  TakeBinkdLine(taken);

  if (!found.events.empty() || !taken.newAddress.empty() || taken.connects) {
    // Each "incoming from" opens a slot of its own: the server manager logs
    // one per connection and hands each to a different session process.
    if (slot == nullptr || found.incomingFrom) {
      if (found.events.empty()) return;
      slotNumber = ClaimSlot();
      slot = &SlotAt(slotNumber);
      slot->process = process;
      if (!found.incomingFrom) slot->failureText = TakeSlotlessError(process);
      if (found.incomingFrom) {
        slot->note = found.note;
        slot->incoming = !found.note.empty();
        slot->awaitingSession = slot->incoming;
        slot->awaitingSince = stamp.time;
        if (slot->awaitingSession) IndexAwaiting(slotNumber);
      } else {
        byProcess[process] = slotNumber;
      }
    }
    if (taken.incoming) slot->incoming = true;
    if (taken.connects) slot->connected = true;
    if (taken.calls) slot->called = true;
    if (taken.handshaken) slot->handshakeDone = true;
    if (taken.addressed) slot->addressed = true;
    if (found.ends || found.deferred) slot->ended = true;
    if (found.deferred) {
      slot->awaitingInterrupted = true;
      slot->summaryAt = slot->events.size() + found.events.size() - found.summaryEvents;
    }
    if (slot->address.empty()) slot->address = taken.newAddress;
    slot->bytesReceived = SaturatingAdd(slot->bytesReceived, found.received);
    slot->bytesSent = SaturatingAdd(slot->bytesSent, found.sent);
    if (found.addressEvent) slot->addressEvent = static_cast<int64_t>(slot->events.size());
    for (LogEvent& event : found.events) Hold(slot->events, stamp, std::move(event));
    heldEvents += found.events.size();
  }
  if (found.ends && found.events.empty()) {
    ReportPendingOf(process);
    // A session that closes without its "done" line broke off: a failure
    // ends it, so that the next session's events do not run into it.
    if (slot != nullptr && !slot->events.empty() && !slot->ended) {
      std::vector<LogEvent> closing;
      KeepVersion(*slot, closing);
      if (!slot->transfers.empty() && !slot->address.empty()) closing.push_back(LoneAddress(slot->address));
      for (const BinkdTransfer& file : slot->transfers) closing.push_back(FailedFileEvent(file, FileEnd::kInterrupted));
      slot->transfers.clear();
      closing.push_back(FailureEvent(slot, true));
      for (LogEvent& event : closing) Hold(slot->events, stamp, std::move(event));
      heldEvents += closing.size();
    }
  }
  if (found.ends) {
    HandOnSlot(slotNumber != 0 ? slotNumber : firstFree);
  } else {
    EvictWhileFull();
  }
}

// Hands the events of ended sessions on, in the order they were logged. A
// scan may start again behind the last of them when no other session is
// held.
void BinkdParser::State::HandOn(EventTaker& out) {
  for (std::size_t i = 0; i < handing.size(); ++i) {
    LogEvent& event = handing[i];
    if (event.undated) continue;
    event.failure = event.failureText;
    event.fromSource = false;
    event.settled = i + 1 == handing.size() && Settled(event.time);
    out.Take(event);
  }
  handing.clear();
}

BinkdParser::BinkdParser(const ConfigState& config, DateClock& clock, ScanDiagnostics& diagnostics)
    : state_(std::make_unique<State>(config, clock, diagnostics)) {}

BinkdParser::~BinkdParser() = default;

void BinkdParser::Feed(std::string_view line, EventTaker& out) {
  state_->Take(line, out);
  if (!state_->handing.empty()) state_->HandOn(out);
}

bool BinkdParser::EndOpenSessions(EventTaker& out) {
  State& s = *state_;
  for (int n = 1; n <= static_cast<int>(s.slots.size()); ++n) {
    if (s.SlotAt(n).used && s.SlotAt(n).awaitingInterrupted) s.FinishEndedSession(n);
  }
  std::vector<int> open;
  for (const auto& [sequence, number] : s.bySequence) {
    const BinkdSlot& slot = s.SlotAt(number);
    if (slot.used && slot.sequence == sequence && !slot.awaitingSession && !slot.events.empty()) {
      open.push_back(number);
    }
  }
  for (int number : open) {
    BinkdSlot& slot = s.SlotAt(number);
    // The closing events carry the time of the session's last line.
    const Stamp stamp = slot.hasLast ? slot.last : Stamp{slot.events.back().time, slot.events.back().undated};
    std::vector<LogEvent> closing;
    s.KeepVersion(slot, closing);
    if (!slot.address.empty()) closing.push_back(s.LoneAddress(slot.address));
    for (const BinkdTransfer& file : slot.transfers) closing.push_back(FailedFileEvent(file, FileEnd::kUnfinished));
    closing.push_back(FailureEvent(&slot, true));
    if (!slot.address.empty()) {
      closing.push_back(SummaryEvent(s.config, slot.address, slot.bytesReceived, slot.bytesSent));
    }
    for (LogEvent& event : closing) s.Hold(slot.events, stamp, std::move(event));
    s.heldEvents += closing.size();
    s.HandOnSlot(number);
  }
  if (s.handing.empty()) return false;
  s.HandOn(out);
  return true;
}

void BinkdParser::ReportLeftovers() {
  State& s = *state_;
  bool first = true;
  for (int n = 1; n <= static_cast<int>(s.slots.size()); ++n) {
    if (!s.SlotAt(n).used) continue;
    if (first) s.ReportHeader();
    first = false;
    s.ReportSlot(n);
  }
  s.slots.clear();
  s.recentlyEnded.clear();
  s.byProcess.clear();
  s.awaitingByPeer.clear();
  s.awaitingOfProcess.clear();
  s.awaitingTimes.clear();
  s.slotlessErrors.clear();
  s.bySequence.clear();
  s.firstFree = 1;
  s.highest = 0;
  s.heldSlots = 0;
  s.heldEvents = 0;
}

void BinkdParser::ForgetDate() { state_->clock.Forget(); }

std::size_t BinkdParser::HeldSlots() const { return state_->heldSlots; }

bool BinkdParser::Settled(int32_t now) const { return state_->Settled(now); }

int64_t BinkdParser::Reported() const { return state_->reported; }

void BinkdParser::ForEachHeld(const std::function<void(const LogEvent&)>& visit) const {
  for (const BinkdSlot& slot : state_->slots) {
    for (const LogEvent& event : slot.events) visit(event);
  }
}

std::size_t BinkdParser::HeldEvents() const { return state_->heldEvents; }

}  // namespace qorva
