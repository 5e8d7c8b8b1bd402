#include "logs/binkd_stage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include "config/config_state.h"
#include "core/month_names.h"
#include "core/text.h"
#include "logs/failure_reason.h"
#include "logs/logs_state.h"
#include "logs/scan_pipe.h"
#include "logs/tmail_patterns.h"
#include "logs/tmail_parser.h"

namespace qorva {
namespace {

constexpr std::size_t kMaxNote = 50;
constexpr std::size_t kMaxRewritten = 80;
// An address line holds the address word and the whole version text, which
// together may pass the length of other rewritten lines.
constexpr std::size_t kMaxAddressWord = 32;
constexpr std::size_t kMaxAddressLine = 15 + kMaxAddressWord + 8 + kMaxNote;
// Slots of processes that never log an end line would otherwise pile up over
// a long log; past these bounds the oldest slot goes to the self-log as a
// leftover, so memory stays flat.
constexpr std::size_t kMaxHeldSlots = 1024;
constexpr std::size_t kMaxHeldLines = 100000;

constexpr char kTreeTop = '\xC2';     // ┬
constexpr char kTreeBranch = '\xC3';  // ├
constexpr char kTreeLast = '\xC0';    // └
constexpr char kTreeLine = '\xC4';    // ─

std::string_view Sub(std::string_view text, std::size_t pos,
                     std::size_t count = std::string_view::npos) {
  if (pos >= text.size()) return {};
  return text.substr(pos, count);
}

// Most lines fail on their first character: that is tested before the
// rest is compared, and the prefix's length is known when compiling, so the
// long chain of tests costs little per line.
template <std::size_t N>
inline bool Begins(std::string_view text, const char (&prefix)[N]) {
  constexpr std::size_t kLength = N - 1;
  static_assert(kLength > 0);
  return text.size() >= kLength && text[0] == prefix[0] && std::memcmp(text.data(), prefix, kLength) == 0;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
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

const std::string& Pattern(const ScanPipe& pipe, int number) {
  return pipe.logs.patterns.text[static_cast<std::size_t>(number)];
}

// A rewritten line: the date prefix and the text, cut to the length of a
// rewritten line, built in place in the slot's list.
void HoldLine(std::vector<std::string>& lines, std::string_view prefix, std::string_view text,
              std::size_t max = kMaxRewritten) {
  std::string& line = lines.emplace_back();
  const std::size_t headLength = std::min(prefix.size(), max);
  line.reserve(std::min(prefix.size() + text.size(), max));
  line.append(prefix.substr(0, headLength));
  line.append(text.substr(0, max - headLength));
}

// "ADDR, using VERSION": the line that tells the recognizer whom the
// session was with and the remote's mailer, the version text whole.
std::string AddressLineText(const ScanPipe& pipe, std::string_view address, std::string_view version) {
  return Cut(address, kMaxAddressWord) + ", " + pipe.logs.patterns.text[kPatUsing] + " " + std::string(version);
}

// Everything one BinkD line was found to be.
struct Rewrite {
  std::vector<std::string> texts;  // T-Mail texts, without the date prefix
  bool replay = false;
  bool incomingFrom = false;       // the server manager's "incoming from"
  std::string note;                // its note
  int64_t received = 0;            // bytes of a file logged as received
  int64_t sent = 0;                // bytes of a file logged as sent
  bool addressLine = false;        // the first text is the address line
  bool deferred = false;           // a "done" line waiting for interrupted files
  std::size_t summaryTexts = 0;    // the last texts that the "done" line made
};

// "got NAME.req, starting COMMAND" or "got NAME.req, delayed starting
// COMMAND": binkd runs the request processor on a received request.
bool IsRequestProcessor(std::string_view text) {
  if (!Begins(text, "got ")) return false;
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return false;
  std::string name = LowerCase(text.substr(4, comma - 4));
  std::string_view after = text.substr(comma + 2);
  return (name.ends_with(".req") || name.ends_with(".rq")) &&
         (Begins(after, "starting ") || Begins(after, "delayed starting "));
}

// A file name as the rewritten file lines carry it: the name behind the
// last "/", "\" or ":", blanks turned into "_" so that it stays one word.
std::string FileName(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\:");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::replace(name.begin(), name.end(), ' ', '_');
  std::replace(name.begin(), name.end(), '\t', '_');
  if (name.empty()) name = "_";
  return name;
}

// A Janus file line "js-16 NAME TAIL" (or "jr-"), the name shortened when
// the whole line would not fit, so that the figures of the tail always
// reach the recognizer.
std::string JanusLine(bool inbound, std::string name, const std::string& tail) {
  std::string head = inbound ? "jr-16 " : "js-16 ";
  std::size_t room = kMaxRewritten - 15;
  if (head.size() + name.size() + tail.size() > room) {
    std::size_t fixed = head.size() + tail.size();
    CutInPlace(name, fixed < room ? std::max<std::size_t>(room - fixed, 1) : 1);
  }
  return head + name + tail;
}

// A file that did not arrive or was not sent whole: a Janus file line
// whose word behind the size is the given mark ("skipped" makes a skipped
// file; any other word a failed one). The size "-" stands for an unknown
// size; a known offset goes in front of the mark as "(OFFSET)".
std::string FailedFileLine(const BinkdTransfer& file, std::string_view mark) {
  std::string tail = " " + (file.size < 0 ? std::string("-") : std::to_string(file.size));
  if (file.size >= 0 && file.offset > 0) tail += " (" + std::to_string(file.offset) + ")";
  tail += " " + std::string(mark);
  return JanusLine(file.inbound, file.name, tail);
}

// What a "sent:" or "rcvd:" line says.
struct FileFigures {
  std::string name;
  int64_t size = 0;
  std::string address;  // the remote address the line names, if any
};

// "sent: PATH (SIZE, RATE CPS, ADDR)" or "rcvd: NAME (...)" as a Janus file
// line: "js-16 NAME SIZE OK: M:SS, RATE cps".
std::string FileLine(std::string_view text, FileFigures& figuresOut) {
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
  int64_t rate = std::max<int64_t>(LeadingNumber(rateText), 1);
  int64_t size = sizeText.empty() || sizeText[0] == '-' ? 0 : LeadingNumber(sizeText);
  figuresOut.size = size;
  int64_t seconds = size / rate;
  std::size_t lastComma = figures.rfind(", ");
  figuresOut.address =
      lastComma == std::string_view::npos ? std::string() : AddressWord(figures.substr(lastComma + 2));

  std::string tail = " " + std::string(sizeText) + " OK: " + std::to_string(seconds / 60) + ":" +
                     IntToText(seconds % 60, 2) + ", " + std::to_string(rate) + " cps";
  return JanusLine(text[0] == 'r', figuresOut.name, tail);
}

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

// "receiving NAME (SIZE byte(s), off OFFSET)", "sending PATH as NAME (SIZE)"
// and "sending NAME from OFFSET": a file under way. Returns false for other
// texts.
bool NoteTransfer(std::string_view text, BinkdSlot* slot) {
  if (Begins(text, "receiving ") && !Begins(text, "receiving of ")) {
    std::string_view rest = Sub(text, 10);
    std::size_t open = rest.rfind(" (");
    if (open == std::string_view::npos || slot == nullptr) return true;
    BinkdTransfer file;
    file.inbound = true;
    file.name = FileName(rest.substr(0, open));
    std::string_view figures = Sub(rest, open + 2);
    file.size = LeadingNumber(figures);
    std::size_t off = figures.find("off ");
    file.offset = off == std::string_view::npos ? 0 : LeadingNumber(Sub(figures, off + 4));
    slot->transfers.push_back(std::move(file));
    return true;
  }
  if (!Begins(text, "sending ")) return false;
  std::string_view rest = Sub(text, 8);
  std::size_t as = rest.rfind(" as ");
  std::size_t open = rest.rfind(" (");
  if (as != std::string_view::npos && open != std::string_view::npos && as < open) {
    if (slot == nullptr) return true;
    BinkdTransfer file;
    file.name = FileName(rest.substr(0, as));
    file.wireName = FileName(rest.substr(as + 4, open - as - 4));
    file.size = LeadingNumber(Sub(rest, open + 2));
    slot->transfers.push_back(std::move(file));
    return true;
  }
  std::size_t from = rest.rfind(" from ");
  if (from != std::string_view::npos && slot != nullptr) {
    std::string name = FileName(rest.substr(0, from));
    for (BinkdTransfer& t : slot->transfers) {
      if (!t.inbound && (t.name == name || t.wireName == name)) t.offset = LeadingNumber(Sub(rest, from + 6));
    }
  }
  return true;
}

// The handshake failure that ends a failed session, with the first error
// its process logged behind it: the recognizer takes the session's failure
// reason from that text.
std::string FailureLine(const ScanPipe& pipe, const BinkdSlot* slot) {
  const std::string& failure = Pattern(pipe, kPatHandshakeFailure);
  return slot == nullptr || slot->failureText.empty() ? failure : failure + " " + slot->failureText;
}

// "done (to|from ADDR, OK|failed, S/R: Fs/Fr (Bs/Br bytes))": a T-Mail
// summary line "■ ADDR, bytes Br/Bs, time 0:00:01", preceded by a handshake
// failure for a failed session. A failed session gets its address line first,
// so that the recognizer keeps the summary in the same session.
void SummaryLines(const ScanPipe& pipe, std::string_view text, const BinkdSlot* slot,
                  Rewrite& out, std::string& remote) {
  std::string_view rest = Sub(text, 6);
  if (Begins(rest, "to ")) {
    rest.remove_prefix(3);
  } else if (Begins(rest, "from ")) {
    rest.remove_prefix(5);
  }
  std::string address = AddressWord(rest);
  if (address.empty() && slot != nullptr) address = slot->address;
  remote = address;

  std::string_view afterAddress = Sub(rest, WordUntil(rest, ",").size() + 1);
  while (!afterAddress.empty() && afterAddress.front() == ' ') afterAddress.remove_prefix(1);
  bool failed = WordUntil(afterAddress, ",") == "failed";

  std::string sent = "0";
  std::string received = "0";
  std::size_t sr = text.find("S/R: ");
  if (sr != std::string_view::npos) {
    std::size_t open = text.find('(', sr);
    if (open != std::string_view::npos) {
      std::string_view figures = Sub(text, open + 1);
      std::string_view first = WordUntil(figures, "/");
      std::string_view second = WordUntil(Sub(figures, first.size() + 1), " ");
      if (!first.empty()) sent = std::string(first);
      if (!second.empty()) received = std::string(second);
    }
  }

  if (address.empty()) {
    // Nothing tells the recognizer who it was: end the session all the same.
    out.texts.push_back(failed ? FailureLine(pipe, slot) : Pattern(pipe, kPatStarted));
    return;
  }
  if (failed) {
    out.texts.push_back(address);
    out.texts.push_back(FailureLine(pipe, slot));
  }
  out.texts.push_back("\xFE " + address + ", bytes " + received + "/" + sent + ", time 0:00:01");
}

// True when the line holds ": unknown host". The search looks for the
// rarer "unknown host" and then at the two characters in front: the times
// of every line are full of colons.
bool HasUnknownHost(std::string_view line) {
  for (std::size_t at = line.find("unknown host", 2); at != std::string_view::npos;
       at = line.find("unknown host", at + 1)) {
    if (line[at - 2] == ':' && line[at - 1] == ' ') return true;
  }
  return false;
}

BinkdSlot& SlotAt(BinkdSlots& slots, int number) {
  return slots.slots[static_cast<std::size_t>(number - 1)];
}

void IndexAwaiting(BinkdSlots& slots, int number) {
  const BinkdSlot& slot = SlotAt(slots, number);
  for (std::string_view peer : NotePeers(slot.note)) slots.awaitingByPeer.emplace(std::string(peer), number);
  ++slots.awaitingOfProcess[slot.process];
}

// Takes a waiting slot out of the index; its note has not changed since it
// was indexed (only the hand-over changes it).
void UnindexAwaiting(BinkdSlots& slots, int number) {
  const BinkdSlot& slot = SlotAt(slots, number);
  if (!slot.awaitingSession) return;
  for (std::string_view peer : NotePeers(slot.note)) {
    auto [it, end] = slots.awaitingByPeer.equal_range(std::string(peer));
    while (it != end) it = it->second == number ? slots.awaitingByPeer.erase(it) : std::next(it);
  }
  auto count = slots.awaitingOfProcess.find(slot.process);
  if (count != slots.awaitingOfProcess.end() && --count->second <= 0) slots.awaitingOfProcess.erase(count);
}

void FreeSlot(BinkdSlots& slots, int number) {
  BinkdSlot& slot = SlotAt(slots, number);
  if (!slot.used) return;
  UnindexAwaiting(slots, number);
  slots.bySequence.erase(slot.sequence);
  auto found = slots.byProcess.find(slot.process);
  if (found != slots.byProcess.end() && found->second == number) slots.byProcess.erase(found);
  slots.heldLines -= slot.lines.size();
  --slots.heldSlots;
  slot = BinkdSlot{};
  slots.firstFree = std::min(slots.firstFree, number);
}

// Claims slot firstFree and moves firstFree on to the lowest free slot.
int ClaimSlot(BinkdSlots& slots) {
  int number = slots.firstFree;
  if (static_cast<std::size_t>(number) > slots.slots.size()) slots.slots.resize(number);
  BinkdSlot& slot = SlotAt(slots, number);
  slot = BinkdSlot{};
  slot.used = true;
  slot.sequence = slots.nextSequence++;
  slots.bySequence.emplace(slot.sequence, number);
  ++slots.heldSlots;
  int next = number + 1;
  while (static_cast<std::size_t>(next) <= slots.slots.size() && SlotAt(slots, next).used) ++next;
  slots.firstFree = next;
  slots.highest = std::max(slots.highest, slots.firstFree);
  return number;
}

// Writes one slot's lines in the leftover form and frees it.
void ReportSlot(BinkdSlots& slots, ScanDiagnostics& diagnostics, int number) {
  BinkdSlot& slot = SlotAt(slots, number);
  diagnostics.Note(3, std::string(1, kTreeBranch) + " [" + std::to_string(slot.process) + "]");
  for (std::size_t i = 0; i < slot.lines.size(); ++i) {
    char mark = i + 1 == slot.lines.size() ? kTreeLast : kTreeBranch;
    diagnostics.Note(3, std::string(1, mark) + kTreeLine + kTreeLine + " " + slot.lines[i]);
  }
  FreeSlot(slots, number);
}

void ReportHeader(const BinkdSlots& slots, ScanDiagnostics& diagnostics) {
  diagnostics.Note(3, std::string(1, kTreeTop) + " (" + std::to_string(slots.highest) + "/" +
                           std::to_string(slots.firstFree) + ") BinkD memory leaks");
}

// A process that ends (the server manager, killed or restarted) hands no
// more connections over: the ones it left waiting go to the self-log.
void ReportPendingOf(BinkdSlots& slots, ScanDiagnostics& diagnostics, int64_t process) {
  if (slots.awaitingOfProcess.count(process) == 0) return;
  bool first = true;
  for (int n = 1; n <= static_cast<int>(slots.slots.size()); ++n) {
    const BinkdSlot& slot = SlotAt(slots, n);
    if (!slot.used || !slot.awaitingSession || slot.process != process) continue;
    if (first) ReportHeader(slots, diagnostics);
    first = false;
    ReportSlot(slots, diagnostics, n);
  }
}

// Keeps the slots within their bounds by reporting the oldest one.
void EvictWhileFull(BinkdSlots& slots, ScanDiagnostics& diagnostics) {
  while (slots.heldSlots > kMaxHeldSlots || slots.heldLines > kMaxHeldLines) {
    if (slots.bySequence.empty()) return;
    auto [sequence, oldest] = *slots.bySequence.begin();
    if (!SlotAt(slots, oldest).used || SlotAt(slots, oldest).sequence != sequence) {
      slots.bySequence.erase(slots.bySequence.begin());  // a stale entry: dropped, so the loop always ends
      continue;
    }
    ReportHeader(slots, diagnostics);
    ReportSlot(slots, diagnostics, oldest);
  }
}

// Hands the lines of a slot to the replay and frees the slot.
void StartReplay(BinkdSlots& slots, int number) {
  if (number >= 1 && static_cast<std::size_t>(number) <= slots.slots.size()) {
    BinkdSlot& slot = SlotAt(slots, number);
    slots.heldLines -= slot.lines.size();  // handed out, no longer held
    for (std::string& line : slot.lines) slots.replay.push_back(std::move(line));
    slot.lines.clear();
    FreeSlot(slots, number);
  }
  slots.replaySlot = std::max(number, 1);
}

// The oldest slot opened by "incoming from" and not yet handed over whose
// note satisfies the test.
template <typename Test>
int PendingIncoming(const BinkdSlots& slots, Test test) {
  int best = 0;
  for (int n = 1; n <= static_cast<int>(slots.slots.size()); ++n) {
    const BinkdSlot& slot = slots.slots[static_cast<std::size_t>(n - 1)];
    if (slot.used && slot.awaitingSession && !slot.note.empty() && test(slot.note) &&
        (best == 0 || slot.sequence < slots.slots[static_cast<std::size_t>(best - 1)].sequence))
      best = n;
  }
  return best;
}

// PendingIncoming with NoteNamesPeer as the test, found through the index
// of waiting slots rather than by testing every slot.
int PendingIncomingFrom(BinkdSlots& slots, std::string_view peer) {
  if (peer.find(')') != std::string_view::npos) {
    return PendingIncoming(slots, [&](const std::string& note) { return NoteNamesPeer(note, peer); });
  }
  int best = 0;
  auto [it, end] = slots.awaitingByPeer.equal_range(std::string(peer));
  for (; it != end; ++it) {
    const BinkdSlot& slot = SlotAt(slots, it->second);
    if (slot.used && slot.awaitingSession && !slot.note.empty() && NoteNamesPeer(slot.note, peer) &&
        (best == 0 || slot.sequence < SlotAt(slots, best).sequence))
      best = it->second;
  }
  return best;
}

// Gives the pending incoming slot to the session process. Lines the process
// already holds follow the slot's own (they were logged after it).
int HandOver(BinkdSlots& slots, int number, int64_t process) {
  auto own = slots.byProcess.find(process);
  if (own != slots.byProcess.end() && own->second != number) {
    int old = own->second;
    BinkdSlot& from = SlotAt(slots, old);
    BinkdSlot& to = SlotAt(slots, number);
    if (from.addressLine >= 0 && to.addressLine < 0) {
      to.addressLine = static_cast<int64_t>(to.lines.size()) + from.addressLine;
      to.version = from.version;
    }
    for (std::string& line : from.lines) to.lines.push_back(std::move(line));
    from.lines.clear();
    if (to.address.empty()) to.address = from.address;
    FreeSlot(slots, old);
  }
  UnindexAwaiting(slots, number);
  BinkdSlot& slot = SlotAt(slots, number);
  slot.process = process;
  slot.note.clear();
  slot.awaitingSession = false;
  slots.byProcess[process] = number;
  return number;
}

// Lines of files of an ended session, held before its "done" line's texts
// with that line's time (a later time would make the recognizer skip the
// summary as a line out of order), behind the address they are filed under.
void HoldBeforeSummary(BinkdSlots& slots, BinkdSlot& slot, const std::vector<std::string>& texts) {
  std::vector<std::string> held;
  if (!slot.endedAddress.empty()) HoldLine(held, slot.summaryPrefix, slot.endedAddress);
  for (const std::string& text : texts) HoldLine(held, slot.summaryPrefix, text);
  const std::size_t at = std::min(slot.summaryAt, slot.lines.size());
  slot.lines.insert(slot.lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(held.begin()),
                    std::make_move_iterator(held.end()));
  slot.summaryAt = at + held.size();
  slots.heldLines += held.size();
}

// Ends the wait of an ended session for its interrupted files: those not
// named count with the size they were offered with; the session is replayed.
void FinishEndedSession(BinkdSlots& slots, int number) {
  BinkdSlot& slot = SlotAt(slots, number);
  std::vector<std::string> texts;
  for (const BinkdTransfer& file : slot.transfers) texts.push_back(FailedFileLine(file, "interrupted"));
  if (!texts.empty()) HoldBeforeSummary(slots, slot, texts);
  slot.transfers.clear();
  slot.awaitingInterrupted = false;
  StartReplay(slots, number);
}

constexpr std::size_t kRecentlyEnded = 16;

void NoteEndedSession(BinkdSlots& slots, BinkdEndedSession ended) {
  slots.recentlyEnded.push_back(std::move(ended));
  if (slots.recentlyEnded.size() > kRecentlyEnded) slots.recentlyEnded.pop_front();
}

}  // namespace

// "receiving of NAME interrupted" behind the "done" line of its session: the
// file record goes straight to the file's node, unless the "done" line
// already counted the file (a loglevel that logs "receiving" lines).
void FileOfEndedSession(ScanPipe& pipe, int64_t process, const std::string& line, const std::string& name) {
  BinkdSlots& slots = pipe.logs.binkd;
  auto ended = std::find_if(slots.recentlyEnded.rbegin(), slots.recentlyEnded.rend(),
                            [&](const BinkdEndedSession& e) { return e.process == process; });
  if (ended == slots.recentlyEnded.rend() || ended->address.empty()) return;
  if (std::find(ended->counted.begin(), ended->counted.end(), name) != ended->counted.end()) return;
  ended->counted.push_back(name);
  if (!pipe.config.settings.statistics.filelist) return;
  const ParsedAddress address = ParseAddress(pipe.config, ended->address, AddressMode::kPlain);
  if (!address.ok()) return;
  const int32_t t = LineTime(MailerDatePrefix(line), pipe.logs.today);
  FileRecord file;
  file.name = Cut(name, kFileNameLength);
  file.startTime = t - 1;
  file.endTime = t;
  file.size = -1;
  file.bytes = -1;  // the size is unknown: one byte, not moved
  file.inbound = 1;
  pipe.sink.File(address.address, file, t, t);
}

std::string MailerDatePrefix(std::string_view line) {
  const int month = MonthOfName(Sub(line, 5, 3));
  // At most 15 characters: gathered first, then made a string at once.
  char prefix[15];
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    for (char c : part) prefix[length++] = c;
  };
  put(Sub(line, 2, 2));
  prefix[length++] = '/';
  prefix[length++] = static_cast<char>('0' + month / 10);
  prefix[length++] = static_cast<char>('0' + month % 10);
  put(Sub(line, 8, 10));
  return std::string(prefix, length);
}

namespace {

// One BinkD line being taken: what the line is, its process's slot, and
// what it makes. The handlers of kBinkdRows fill it.
struct BinkdLine {
  ScanPipe& pipe;
  BinkdSlots& slots;
  const std::string& line;
  std::string_view text;     // the text behind the process number
  int64_t process;
  BinkdSlot* slot;           // the process's slot; null when it has none
  const std::string& prefix;  // the T-Mail date prefix of the line
  bool& incoming;            // the slot was opened by an incoming connection
  bool connectedBefore;      // a connection line was made for the slot before
  bool& connects;            // the line is a connection
  bool& addressed;           // the line gives the session its address
  std::string& newAddress;   // an address the line names
  Rewrite& out;

  void NoAnswer();
  void Closed();
  void IncomingSession();
  void OutgoingSession();
  void Connected();
  void Version();
  void Addr();
  void RequestProcessor();
  void CallTo();
  void Sysop();
  void Nodelist();
  void Protected();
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
  out.texts.push_back(Pattern(pipe, kPatModem) + "NO ANSWER> " + FailureNote(text));
  out.replay = true;
}

// The process ended, or a new binkd started: its session is over.
void BinkdLine::Closed() {
  out.replay = true;
}

// "incoming session with HOST [IP]": the connection of an incoming session.
void BinkdLine::IncomingSession() {
  out.texts.push_back(Pattern(pipe, kPatIncomingCall) + " CONNECT binkp");
  incoming = true;
  connects = true;
}

// "outgoing session with HOST": a call connected.
void BinkdLine::OutgoingSession() {
  if (!connectedBefore) out.texts.push_back(Pattern(pipe, kPatOutgoingCall) + " CONNECT binkp");
  connects = true;
}

// "connected": a connection, incoming or outgoing as the slot was opened.
void BinkdLine::Connected() {
  out.texts.push_back(Pattern(pipe, incoming ? kPatIncomingCall : kPatOutgoingCall) +
                      " CONNECT binkp");
  connects = true;
}

// "VER ...": the remote's software, kept for its address line.
void BinkdLine::Version() {
  if (slot != nullptr) slot->note = Cut(Sub(text, 4), kMaxNote);
}

// "addr: ADDR": the remote's address; the first behind its version makes
// the session's address line.
void BinkdLine::Addr() {
  newAddress = AddressWord(Sub(text, 6));
  if (slot != nullptr && !slot->note.empty() && !newAddress.empty()) {
    // A call is for the node called, whatever AKA the remote names first;
    // an incoming session's address is settled by its "done" line.
    out.texts.push_back(AddressLineText(pipe, slot->address.empty() ? newAddress : slot->address, slot->note));
    out.addressLine = true;
    slot->version = slot->note;
    slot->note.clear();
    addressed = true;
  }
}

void BinkdLine::RequestProcessor() {
  // binkd hands a received request to the external processor: the
  // session's request was answered by it.
  out.texts.push_back(Pattern(pipe, kPatRunning) + " " + std::string(Sub(text, 4, text.find(',') - 4)));
  out.texts.push_back(Pattern(pipe, kPatReturned) + " 0");
}

// "call to ADDR": an outgoing call.
void BinkdLine::CallTo() {
  newAddress = AddressWord(Sub(text, 8));
  out.texts.push_back(Pattern(pipe, kPatCalling) + std::string(Sub(text, 7)));
  addressed = true;
}

// "ZYZ NAME": the remote's sysop.
void BinkdLine::Sysop() {
  std::string name(Sub(text, 3));
  std::replace(name.begin(), name.end(), '_', ' ');
  out.texts.push_back(Pattern(pipe, kPatSysop) + name);
}

// "NDL ...": the handshake went through: binkp.
void BinkdLine::Nodelist() {
  out.texts.push_back(Pattern(pipe, kPatHandshake) + " binkp, protocol: binkp,");
}

// "pwd protected session".
void BinkdLine::Protected() {
  out.texts.push_back(Pattern(pipe, kPatProtected));
}

void BinkdLine::PasswordProblem() {
  // The password the remote sent stays out of the rewritten line.
  out.texts.push_back(Pattern(pipe, kPatPasswordMismatch));
}

// "sent: ..." or "rcvd: ...": a file moved whole.
void BinkdLine::FileDone() {
  FileFigures figures;
  std::string fileLine = FileLine(text, figures);
  newAddress = figures.address;
  const bool inbound = text[0] == 'r';
  const BinkdTransfer done = TakeTransfer(slot, inbound, figures.name);
  const int64_t moved = std::max<int64_t>(figures.size - done.offset, 0);
  // Below loglevel 3 no "addr:" line names the caller of an incoming
  // session; the file's own address line files it under the right node.
  if (!newAddress.empty() && (slot == nullptr || !slot->addressed)) {
    out.texts.push_back(newAddress);
    addressed = true;
  }
  out.texts.push_back(fileLine);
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
  out.texts.push_back(FailedFileLine(file, "skipped"));
}

void BinkdLine::ReceivingInterrupted() {
  // "receiving of NAME interrupted at POSITION": the file did not arrive.
  // binkd may log it behind the session's "done" line, which has already
  // counted the file as failed: then the process has no slot any more.
  if (slot != nullptr) {
    out.texts.push_back(FailedFileLine(InterruptedTransfer(slot, text), "interrupted"));
  } else {
    FileOfEndedSession(pipe, process, line, FileName(WordUntil(Sub(text, 13), " \t")));
  }
}

void BinkdLine::SkippedByRemote() {
  // "NAME skipped by remote": a file this side offered and the remote refused.
  std::string_view name = text.substr(0, text.size() - 18);
  out.texts.push_back(FailedFileLine(TakeTransfer(slot, false, FileName(name)), "skipped"));
}

// "receiving NAME (...)" or "sending NAME as NAME (...)": a file under way,
// nothing for the session until it ends.
void BinkdLine::Transfer() {
  NoteTransfer(text, slot);
}

// "done (...)": the session's end with its figures.
void BinkdLine::Done() {
  BinkdEndedSession ended;
  ended.process = process;
  SummaryLines(pipe, text, slot, out, ended.address);
  out.summaryTexts = out.texts.size();
  if (slot != nullptr && !ended.address.empty() && slot->addressLine >= 0 &&
      static_cast<std::size_t>(slot->addressLine) < slot->lines.size()) {
    // The session was for the address of the "done" line, which need not
    // be the first one the remote presented.
    std::string& held = slot->lines[static_cast<std::size_t>(slot->addressLine)];
    held = held.substr(0, std::min<std::size_t>(15, held.size())) +
           AddressLineText(pipe, ended.address, slot->version);
  }
  if (slot != nullptr && !slot->transfers.empty()) {
    // Files still under way when the session ended did not arrive. They
    // follow the address, so that they are filed under their node. A
    // received one waits for the line that names where it stopped.
    std::vector<std::string> texts;
    std::vector<BinkdTransfer> received;
    for (const BinkdTransfer& file : slot->transfers) {
      ended.counted.push_back(file.name);
      if (file.inbound) {
        received.push_back(file);
      } else {
        texts.push_back(FailedFileLine(file, "interrupted"));
      }
    }
    if (!texts.empty() && !ended.address.empty()) texts.insert(texts.begin(), ended.address);
    slot->transfers = std::move(received);
    texts.insert(texts.end(), out.texts.begin(), out.texts.end());
    out.texts = std::move(texts);
  }
  if (slot != nullptr && !slot->transfers.empty()) {
    out.deferred = true;
    slot->endedAddress = ended.address;
    slot->summaryPrefix = prefix;
  } else {
    out.replay = true;
  }
  NoteEndedSession(slots, std::move(ended));
}

// "incoming from IP (PORT)": the server manager took a connection; the
// session process that takes it over names the same peer.
void BinkdLine::IncomingFrom() {
  out.texts.push_back(Pattern(pipe, kPatRing) + " [RING]");
  out.incomingFrom = true;
  out.note = Cut(Sub(text, 14), kMaxNote);
}

bool Always(std::string_view) { return true; }

// A row of the BinkD table: a text that starts with `prefix` (an empty one
// is tried on every text) and passes `test` is taken by `handle`. Rows are
// tried in table order; the first that fits takes the line.
struct BinkdRow {
  std::string_view prefix;
  bool (*test)(std::string_view text);
  void (BinkdLine::*handle)();
};

constexpr BinkdRow kBinkdRows[] = {
    {"unable to connect", Always, &BinkdLine::NoAnswer},
    {"connection to ", [](std::string_view t) { return Contains(t, " failed"); }, &BinkdLine::NoAnswer},
    {"getaddrinfo failed", Always, &BinkdLine::NoAnswer},
    {"session closed, quitting...", Always, &BinkdLine::Closed},
    {"got signal #", Always, &BinkdLine::Closed},
    {"BEGIN,", Always, &BinkdLine::Closed},
    {"BEGIN standalone,", Always, &BinkdLine::Closed},
    {"BEGIN service '", Always, &BinkdLine::Closed},
    {"incoming session with ", Always, &BinkdLine::IncomingSession},
    {"outgoing session with ", Always, &BinkdLine::OutgoingSession},
    {"connected",
     [](std::string_view t) { return !Begins(t, "connected to proxy") && !Begins(t, "connected to socks"); },
     &BinkdLine::Connected},
    {"VER", Always, &BinkdLine::Version},
    {"addr:", Always, &BinkdLine::Addr},
    {"got ", IsRequestProcessor, &BinkdLine::RequestProcessor},
    {"call to", Always, &BinkdLine::CallTo},
    {"ZYZ", Always, &BinkdLine::Sysop},
    {"NDL", Always, &BinkdLine::Nodelist},
    {"pwd protected session", Always, &BinkdLine::Protected},
    // Texts of a session refused for its password. "unexpected password
    // digest from the remote" is not one of them: binkd goes on with that
    // session unprotected.
    {"unexpected password from the remote", Always, &BinkdLine::PasswordProblem},
    {"Bad password", Always, &BinkdLine::PasswordProblem},
    {"incorrect password", Always, &BinkdLine::PasswordProblem},
    {"rerror: Bad password", Always, &BinkdLine::PasswordProblem},
    {"`", [](std::string_view t) { return Contains(t, "': incorrect password"); }, &BinkdLine::PasswordProblem},
    {"sent:", Always, &BinkdLine::FileDone},
    {"rcvd:", Always, &BinkdLine::FileDone},
    {"skipping ", [](std::string_view t) { return !Contains(t, "busy, skipping"); }, &BinkdLine::Skipping},
    {"receiving of ", [](std::string_view t) { return Contains(t, " interrupted"); },
     &BinkdLine::ReceivingInterrupted},
    {"", [](std::string_view t) { return t.ends_with(" skipped by remote"); }, &BinkdLine::SkippedByRemote},
    {"receiving ", [](std::string_view t) { return !Begins(t, "receiving of "); }, &BinkdLine::Transfer},
    {"sending ", Always, &BinkdLine::Transfer},
    {"done (", Always, &BinkdLine::Done},
    {"incoming from", Always, &BinkdLine::IncomingFrom},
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

// Hands the line to the first row of the table that fits it. A line that
// names an unknown host anywhere is a call no one answered.
void TakeBinkdLine(BinkdLine& b) {
  if (HasUnknownHost(b.line)) {
    b.NoAnswer();
    return;
  }
  if (b.text.empty()) return;
  static const BinkdRowIndex kIndex;
  for (uint8_t r : kIndex.rows[static_cast<unsigned char>(b.text[0])]) {
    const BinkdRow& row = kBinkdRows[r];
    if (!b.text.starts_with(row.prefix) || !row.test(b.text)) continue;
    (b.*row.handle)();
    return;
  }
}

}  // namespace

void RewriteBinkdLine(ScanPipe& pipe, std::string& line) {
  BinkdSlots& slots = pipe.logs.binkd;

  // The process number stands between "[" (column 19) and "]"; the text
  // starts two characters behind the "]".
  std::size_t close = line.find(']', std::min<std::size_t>(19, line.size()));
  std::string_view processWord =
      close == std::string::npos ? Sub(line, 19) : std::string_view(line).substr(19, close - 19);
  int64_t process = StrToInt(processWord);
  std::size_t textPosition = close == std::string::npos ? line.size() : close + 2;
  std::string_view text = Sub(line, textPosition);

  // The slot of the line's process; a "session with" line may take over the
  // slot that the server manager opened for the same incoming connection.
  int slotNumber = 0;
  auto own = slots.byProcess.find(process);
  if (own != slots.byProcess.end()) slotNumber = own->second;
  Rewrite out;
  if (Begins(text, "session with")) {
    int pending = PendingIncoming(
        slots, [&](const std::string& note) { return Contains(line, note); });
    if (pending != 0) {
      slotNumber = HandOver(slots, pending, process);
      line = line.substr(0, textPosition) + "connected";
      text = Sub(line, textPosition);
    }
  } else if (Begins(text, "incoming session with ")) {
    std::string_view peer = SessionPeer(Sub(text, 22));
    int pending = PendingIncomingFrom(slots, peer);
    if (pending != 0) slotNumber = HandOver(slots, pending, process);
  }
  BinkdSlot* slot = slotNumber != 0 ? &SlotAt(slots, slotNumber) : nullptr;
  if (slot != nullptr && slot->awaitingInterrupted) {
    if (Begins(text, "receiving of ") && Contains(text, " interrupted")) {
      const BinkdTransfer file = InterruptedTransfer(slot, text);
      HoldBeforeSummary(slots, *slot, {FailedFileLine(file, "interrupted")});
      if (slot->transfers.empty()) FinishEndedSession(slots, slotNumber);
      return;
    }
    FinishEndedSession(slots, slotNumber);
    slot = nullptr;
    slotNumber = 0;
  }
  // A session that never ends ends at the time of its process's last line.
  const std::string prefix = MailerDatePrefix(line);
  if (slot != nullptr) slot->lastPrefix = prefix;
  bool incoming = slot != nullptr && slot->incoming;
  bool connectedBefore = slot != nullptr && slot->connected;
  bool connects = false;
  bool addressed = false;  // this line gives the recognizer the address
  std::string newAddress;

  // Errors are logged with "!" or "?": the first one of a session is its
  // failure's reason, should the session fail.
  if (slot != nullptr && slot->failureText.empty() && !line.empty() && (line[0] == '!' || line[0] == '?') &&
      ClassifyFailure(text) != FailureReason::kNone) {
    slot->failureText = FailureNote(text);
  }
  BinkdLine taken{pipe, slots, line, text, process, slot, prefix, incoming, connectedBefore,
                  connects, addressed, newAddress, out};
  TakeBinkdLine(taken);

  if (!out.texts.empty() || !newAddress.empty() || connects) {
    // Each "incoming from" opens a slot of its own: the server manager logs
    // one per connection and hands each to a different session process.
    if (slot == nullptr || out.incomingFrom) {
      if (out.texts.empty()) return;
      slotNumber = ClaimSlot(slots);
      slot = &SlotAt(slots, slotNumber);
      slot->process = process;
      if (out.incomingFrom) {
        slot->note = out.note;
        slot->incoming = !out.note.empty();
        slot->awaitingSession = slot->incoming;
        if (slot->awaitingSession) IndexAwaiting(slots, slotNumber);
      } else {
        slots.byProcess[process] = slotNumber;
      }
    }
    if (incoming) slot->incoming = true;
    if (connects) slot->connected = true;
    if (addressed) slot->addressed = true;
    if (out.replay || out.deferred) slot->ended = true;
    if (out.deferred) {
      slot->awaitingInterrupted = true;
      slot->summaryAt = slot->lines.size() + out.texts.size() - out.summaryTexts;
    }
    if (slot->address.empty()) slot->address = newAddress;
    slot->bytesReceived = SaturatingAdd(slot->bytesReceived, out.received);
    slot->bytesSent = SaturatingAdd(slot->bytesSent, out.sent);
    if (out.addressLine) slot->addressLine = static_cast<int64_t>(slot->lines.size());
    for (const std::string& t : out.texts) {
      HoldLine(slot->lines, prefix, t, out.addressLine && &t == &out.texts.front() ? kMaxAddressLine : kMaxRewritten);
      ++slots.heldLines;
    }
  }
  if (out.replay && out.texts.empty()) {
    ReportPendingOf(slots, pipe.diagnostics, process);
    // A session that closes without its "done" line broke off: a failure
    // line ends it, so that the next session's lines do not run into it.
    if (slot != nullptr && !slot->lines.empty() && !slot->ended) {
      if (!slot->transfers.empty() && !slot->address.empty()) {
        HoldLine(slot->lines, prefix, slot->address);
        ++slots.heldLines;
      }
      for (const BinkdTransfer& file : slot->transfers) {
        HoldLine(slot->lines, prefix, FailedFileLine(file, "interrupted"));
        ++slots.heldLines;
      }
      slot->transfers.clear();
      HoldLine(slot->lines, prefix, FailureLine(pipe, slot));
      ++slots.heldLines;
    }
  }
  if (out.replay) {
    StartReplay(slots, slotNumber != 0 ? slotNumber : slots.firstFree);
  } else {
    EvictWhileFull(slots, pipe.diagnostics);
  }
}

void NextReplayLine(BinkdSlots& slots, std::string& line) {
  if (slots.replay.empty()) {
    slots.replaySlot = 0;
    line.clear();
    return;
  }
  // Copied, so that the buffer of `line` serves the next line as well.
  line.assign(slots.replay.front());
  slots.replay.pop_front();
}

bool EndOpenBinkdSessions(ScanPipe& pipe) {
  BinkdSlots& slots = pipe.logs.binkd;
  for (int n = 1; n <= static_cast<int>(slots.slots.size()); ++n) {
    if (SlotAt(slots, n).used && SlotAt(slots, n).awaitingInterrupted) FinishEndedSession(slots, n);
  }
  std::vector<int> open;
  for (const auto& [sequence, number] : slots.bySequence) {
    const BinkdSlot& slot = SlotAt(slots, number);
    if (slot.used && slot.sequence == sequence && !slot.awaitingSession && !slot.lines.empty()) {
      open.push_back(number);
    }
  }
  for (int number : open) {
    BinkdSlot& slot = SlotAt(slots, number);
    // The closing lines carry the time of the session's last line.
    const std::string prefix = slot.lastPrefix.empty()
                                   ? slot.lines.back().substr(0, std::min<std::size_t>(15, slot.lines.back().size()))
                                   : slot.lastPrefix;
    std::vector<std::string> closing;
    if (!slot.address.empty()) closing.push_back(slot.address);
    for (const BinkdTransfer& file : slot.transfers) closing.push_back(FailedFileLine(file, "interrupted"));
    closing.push_back(FailureLine(pipe, &slot));
    if (!slot.address.empty()) {
      closing.push_back("\xFE " + slot.address + ", bytes " + std::to_string(slot.bytesReceived) + "/" +
                        std::to_string(slot.bytesSent) + ", time 0:00:01");
    }
    for (const std::string& text : closing) HoldLine(slot.lines, prefix, text);
    slots.heldLines += closing.size();
    slots.heldLines -= slot.lines.size();
    for (std::string& line : slot.lines) slots.replay.push_back(std::move(line));
    slot.lines.clear();
    FreeSlot(slots, number);
  }
  if (slots.replay.empty()) return false;
  slots.replaySlot = std::max(slots.replaySlot, 1);
  return true;
}

// What a section's log left in the slots is reported before the slots are
// forgotten, so that the end-of-run report is not the only one that sees it.
void ResetBinkdSlots(BinkdSlots& slots, ScanDiagnostics& diagnostics) { ReportBinkdLeftovers(slots, diagnostics); }

void ReportBinkdLeftovers(BinkdSlots& slots, ScanDiagnostics& diagnostics) {
  bool first = true;
  for (int n = 1; n <= static_cast<int>(slots.slots.size()); ++n) {
    if (!SlotAt(slots, n).used) continue;
    if (first) ReportHeader(slots, diagnostics);
    first = false;
    ReportSlot(slots, diagnostics, n);
  }
  slots = BinkdSlots{};
}

}  // namespace qorva
