/*
 * Turns one T-Mail log line into an event: the stamp gives the time, the text behind it decides
 * the kind, and a reader for that kind fills the remaining fields. Feed drives this; it tries an
 * address line first, then asks FindPattern for a pattern number, maps it with KindOf and passes
 * on the offset behind the match. Readers walk the text with that offset, so the order of their
 * word reads follows the order of the line. The free functions hold no state, while the parser
 * keeps its clock and one buffer for lower-cased text.
 */
#include "logs/tmail_parser.h"

#include <algorithm>
#include <limits>

#include "config/config_state.h"
#include "core/calendar.h"
#include "core/cp866.h"
#include "core/date_clock.h"
#include "core/text.h"
#include "logs/records.h"
#include "logs/tmail_patterns.h"

namespace qorva {

namespace {

// The T-Mail line prefix "dd/mm hh:mm:ss " is 15 characters; the text
// proper starts behind it.
constexpr std::size_t kPrefixLength = kTmailPrefixLength;

const CharSet kBlankSet = MakeCharSet(" \t");
const CharSet kBlankSlashSet = MakeCharSet(" \t/");
const CharSet kBlankCommaSet = MakeCharSet(" \t,");
const CharSet kCommaSet = MakeCharSet(",");
const CharSet kCommaAtSet = MakeCharSet(",@");
const CharSet kColonSet = MakeCharSet(":");
const CharSet kCallWordSet = MakeCharSet(" \t/:");

// True when `text` from `at` on starts with `pattern` once lower-cased;
// the patterns are lower-case, so only the bytes compared are folded.
bool FoldedAt(std::string_view text, std::size_t at, std::string_view pattern) {
  // `at` must not lie beyond the end of `text`, because the unsigned difference would wrap and let
  // the loop read outside it.
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (LowerChar(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

// Where `pattern` first stands in `text` lower-cased; npos for nowhere.
std::size_t FindFolded(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (text.size() < pattern.size()) return std::string_view::npos;
  const char first = pattern[0];
  // The size test above keeps this subtraction from wrapping; `last` is the final start at which
  // the whole pattern still fits.
  const std::size_t last = text.size() - pattern.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (LowerChar(text[at]) == first && FoldedAt(text, at, pattern)) return at;
  }
  return std::string_view::npos;
}

// True for the kinds whose readers take words from the text: they get it
// lower-cased; the others need no more than the pattern that told them.
bool ReadsWords(EventKind kind) {
  // A kind whose reader compares words must be listed here, since those comparisons are with
  // lower-case literals and would miss a line written in capitals.
  switch (kind) {
    case EventKind::kCall:
    case EventKind::kIncomingConnect:
    case EventKind::kOutgoingConnect:
    case EventKind::kSummary:
    case EventKind::kHandshake:
    case EventKind::kExternalRun:
    case EventKind::kModem:
    case EventKind::kFile:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Later finds override earlier ones: "connect" is preferred to "carrier", both replace the
// caller's `p`, and a tx mark replaces either. The steps 7 and 4 are the lengths of those words
// and marks.
int32_t ReadLinkSpeed(std::string_view text, std::size_t p) {
  std::size_t at = text.find("connect");
  if (at != std::string_view::npos) {
    p = at + 7;
  } else if ((at = text.find("carrier")) != std::string_view::npos) {
    p = at + 7;
  }
  if ((at = text.find(":tx/")) != std::string_view::npos) p = at + 4;
  if ((at = text.find("/tx:")) != std::string_view::npos) p = at + 4;
  std::string_view word = NextWordView(text, p, kBlankSet);
  // The word just read is replaced by the next one when a blank stands right before `p` and a
  // digit one place past it. The bounds are tested first so that both neighbours can be read.
  if (p < text.size() && p > 0 && text[p - 1] == ' ' && p + 1 < text.size() && IsDigit(text[p + 1])) {
    word = NextWordView(text, p, kBlankSet);
  }
  if (Contains(word, "tcp/ip")) return kSpeedTcpIp;
  if (Contains(word, "binkp")) return kSpeedBinkp;
  // Only the leading digits count: "28800/v34" stops at the slash after five digits and gives
  // 28800, while a word that starts with a letter gives 300.
  std::size_t digits = 0;
  while (digits < word.size() && IsDigit(word[digits])) ++digits;
  return digits == 0 ? 300 : StrToInt(word.substr(0, digits));
}

namespace {

// Which event each pattern number stands for.
EventKind KindOf(int pattern) {
  // Several numbers may share a kind because T-Mail's language file can give each of them its own
  // text.
  switch (pattern) {
    case kPatPolling:
    case kPatCalling:
    case kPatTrying:
      return EventKind::kCall;
    case kPatRing:
      return EventKind::kRing;
    case kPatIncomingCall:
      return EventKind::kIncomingConnect;
    case kPatOutgoingCall:
      return EventKind::kOutgoingConnect;
    case kPatSummary:
      return EventKind::kSummary;
    case kPatHandshakeFailure:
    case kPatHandshakeFailure2:
      return EventKind::kHandshakeFailure;
    case kPatHandshake:
      return EventKind::kHandshake;
    case kPatPasswordMismatch:
      return EventKind::kPasswordMismatch;
    case kPatProtected:
      return EventKind::kProtected;
    case kPatUnlisted:
      return EventKind::kUnlisted;
    case kPatHumanCaller:
      return EventKind::kHumanCaller;
    case kPatClockSync:
      return EventKind::kClockSync;
    case kPatRunning:
    case kPatRunning2:
      return EventKind::kExternalRun;
    case kPatExiting:
      return EventKind::kExiting;
    case kPatReturned:
      return EventKind::kExternalReturned;
    case kPatTerminalLeft:
      return EventKind::kTerminalLeft;
    case kPatTerminalEntered:
      return EventKind::kTerminalEntered;
    case kPatModem:
      return EventKind::kModem;
    case kPatCrashRestore:
      return EventKind::kCrashRestore;
    case kPatDetected:
      return EventKind::kDetected;
    case kPatSysop:
      return EventKind::kSysop;
    case kPatStarted:
      return EventKind::kStarted;
    default:
      // Patterns 1 to 6 are the file tags. Any other number, including the 0 of an unmatched line,
      // becomes kNone.
      return pattern >= 1 && pattern <= 6 ? EventKind::kFile : EventKind::kNone;
  }
}

}  // namespace

int32_t LineTime(std::string_view line, const LocalDateTime& today) { return DateTimeToSeconds(line, today); }

// `address` is written only on success, so after a false return it still holds what the caller had
// in it.
bool ReadAddressWord(const ConfigState& config, std::string_view word, FtnAddress& address) {
  ParsedAddress parsed = ParseAddress(config, word, AddressMode::kPlain);
  if (!parsed.ok()) return false;
  address = parsed.address;
  return true;
}

// The first pattern, in table order, that the text matches lower-cased;
// 0 for none. `p` is set behind the match.
int TmailParser::FindPattern(std::string_view text, std::size_t& p) const {
  // `text` must not be empty. Table order decides between overlapping patterns: with the built-in
  // texts, the incoming and outgoing call lines start with the same block character that alone
  // marks a summary, and they are recognised only because 19 and 20 are tried before 21.
  for (uint8_t n : patterns_.candidates[static_cast<unsigned char>(LowerChar(text[0]))]) {
    const std::string& pattern = patterns_.text[n];
    // These two are the patterns indexed under every first byte, so they are searched through the
    // whole text and `p` is counted from where they were found. The choice here must agree with
    // the kAnywhere entries of the pattern table.
    if (n == kPatCrashRestore || n == kPatStarted) {
      std::size_t at = FindFolded(text, pattern);
      if (at == std::string_view::npos) continue;
      p = at + pattern.size();
      return n;
    }
    if (FoldedAt(text, 0, pattern)) {
      p = pattern.size();
      return n;
    }
  }
  return 0;
}

void ReadCall(const ConfigState& config, std::string_view text, std::size_t p, LogEvent& event) {
  event.callResult = event.callConnected = false;
  event.online = 0;
  event.hasAddress = ReadAddressWord(config, NextWordView(text, p, kCommaAtSet), event.address);
  event.callResult = Contains(text, ": ");
  if (!event.callResult) return;
  // The result stands behind the last colon of the line, not inside the
  // address at its start.
  std::size_t colon = text.rfind(':');
  // If the last colon stands before offset 20, the result stays noted but the call keeps
  // callConnected false and a time of 0.
  if (colon != std::string_view::npos && colon >= 20) {
    std::size_t blank = text.rfind(' ', colon);
    std::size_t q = blank == std::string_view::npos ? 0 : blank;
    std::string_view front = NextWordView(text, q, kCallWordSet);
    event.callConnected = StrToInt(front) >= 0;
    q = colon + 1;
    int32_t online = StrToInt(NextWordView(text, q, kBlankSet));
    if (online < 0) online = 0;
    // The stored time always lies in 0 to 200: a negative figure becomes 0, and one above 200 is
    // replaced by 120.
    if (online > 200) online = 120;
    event.online = online;
  }
}

void ReadSummary(const ConfigState& config, std::string_view text, std::size_t p, LogEvent& event) {
  event.summaryValid = false;
  // A text that has the summary's lead but no digit 1 to 9 at `p` + 1 is not a session summary;
  // summaryValid stays false and the other fields are left as they were.
  if (p + 1 >= text.size() || text[p + 1] < '1' || text[p + 1] > '9') return;
  event.summaryValid = true;
  event.hasAddress = ReadAddressWord(config, NextWordView(text, p, kCommaSet), event.address);
  NextWordView(text, p, kBlankSet);
  // A negative result of the conversion is stored as 0 so that it cannot lower a total.
  event.received = std::max<int64_t>(StrToInt64(NextWordView(text, p, kBlankSlashSet)), 0);
  event.sent = std::max<int64_t>(StrToInt64(NextWordView(text, p, kCommaSet)), 0);
  NextWordView(text, p, kBlankSet);
  // The added zero gives the hour two digits, which puts the fields at offsets 0, 3 and 6:
  // "1:02:03" becomes "01:02:03" and yields 3600 + 120 + 3 = 3723 seconds.
  std::string time = "0";
  time += NextWordView(text, p, kBlankSet);
  auto field = [&](std::size_t at) { return at < time.size() ? StrToInt(time.substr(at, 2)) : -1; };
  event.online = ClampToInt32(int64_t{field(0)} * 3600 + int64_t{field(3)} * 60 + field(6));
}

// Three words are taken in turn: the first may be "emsi", the second is passed over, the third
// names the protocol. Flags are only added, so the caller clears them first.
void TmailParser::Handshake(std::string_view text, std::size_t p, LogEvent& event) {
  if (NextWordView(text, p, kBlankCommaSet) == "emsi") event.flags |= kEmsi;
  NextWordView(text, p, kBlankSet);
  ReadProtocol(NextWordView(text, p, kBlankCommaSet), event);
}

// "binkp" sets a flag and leaves `protocol` alone; an unknown word changes nothing. Hydra is
// searched for inside the word because a suffix such as "/hdx" selects its other form.
void ReadProtocol(std::string_view word, LogEvent& event) {
  if (word == "binkp") {
    event.flags |= kBinkp;
  } else if (word == "xmodem") {
    event.protocol = kProtocolXModem;
  } else if (word == "zmodem") {
    event.protocol = kProtocolZModem;
  } else if (word == "zedzap") {
    event.protocol = kProtocolZedZap;
  } else if (word == "dirzap") {
    event.protocol = kProtocolDirZap;
  } else if (word == "janus") {
    event.protocol = kProtocolJanus;
  } else if (Contains(word, "hydra")) {
    event.protocol = Contains(word, "/hdx") ? kProtocolHydraHdx : kProtocolHydra;
  }
}

// A file line of pattern 1..6 ("js-", "jr-", "zs-", ...): name, size, where
// a resumed file began, and the result.
void TmailParser::File(int pattern, std::string_view line, std::string_view text, std::size_t p,
                       LogEvent& event) {
  // Odd patterns are files sent and even ones files received, so "jr-" (2) is inbound and "zs-"
  // (3) is not.
  event.inbound = pattern % 2 == 0;
  NextWordView(text, p, kBlankCommaSet);
  if (p > 0 && p <= text.size() && text[p - 1] != ' ') {
    while (p < text.size() && text[p] != ' ') ++p;
  }
  const std::string_view nameWord = NextWordView(text, p, kBlankSet);
  // The name as the log writes it: the text proper is the line lower-cased
  // from kPrefixLength on, so the word stands at the same place in the line.
  std::string_view nameInLine;
  if (!nameWord.empty()) {
    // The pointer difference holds only while `nameWord` is a view into `text`; a copied word
    // would give a meaningless offset.
    const std::size_t nameAt = kPrefixLength + static_cast<std::size_t>(nameWord.data() - text.data());
    nameInLine = line.substr(std::min(nameAt, line.size()), nameWord.size());
  }
  // Each pair of patterns shares a request mark: 1 and 2 use 13, 3 and 4 use 14, 5 and 6 use 15.
  // The mark is searched for the word, not the reverse, because the mark carries blanks around it.
  // A request leaves with only nameAsRead filled in.
  const std::string& requestMark = TmailPattern(patterns_, kPatJanusRequest + (pattern - 1) / 2);
  if (!nameWord.empty() && Contains(requestMark, nameWord)) {
    event.nameAsRead.assign(nameWord);
    event.outcome = FileOutcome::kRequest;
    return;
  }
  ReadFileName(nameWord, nameInLine, event);
  // Pattern 3 looks up mark 9, for instance. An empty mark is ruled out because it would be found
  // in every text. The names are already set here, so a cancelled file has them but no figures.
  const std::string& cancelMark = TmailPattern(patterns_, kPatCancelFirst + pattern - 1);
  if (!cancelMark.empty() && Contains(text, cancelMark)) {
    event.outcome = FileOutcome::kCancelled;
    return;
  }
  ReadFileFigures(text, p, event);
}

void ReadFileName(std::string_view asRead, std::string_view shown, LogEvent& event) {
  event.nameAsRead.assign(asRead);
  // The cut found in `asRead` is applied to `shown` as well, so both must match byte for byte
  // apart from case. For "c:\in\mail.pkt" the last separator is at 5 and the name is "mail.pkt";
  // nameAsRead keeps the path.
  std::size_t slash = asRead.find_last_of("/\\:");
  event.name = Cut(slash == std::string::npos ? asRead : asRead.substr(slash + 1), kFileNameLength);
  event.shownName = Cut(slash == std::string::npos ? shown : shown.substr(std::min(slash + 1, shown.size())),
                        kFileNameLength);
}

void ReadFileFigures(std::string_view text, std::size_t p, LogEvent& event) {
  // A rate of -1 means that nothing has settled the outcome yet; 0 means the file did not move,
  // and "ok:" is then no longer looked for.
  int32_t rate = -1;
  int64_t size = StrToInt64(NextWordView(text, p, kBlankCommaSet));
  int64_t resume = 0;
  std::string_view word;
  if (size == -1) {
    rate = 0;
  } else {
    std::size_t wordStart = p;
    word = NextWordView(text, p, kBlankSet);
    if (word.starts_with("(")) {
      // The bracket is read again from the text because a blank inside it would have split the
      // word. If it is never closed, the rest of the line is taken as the offset and no "ok:" can
      // follow.
      std::size_t open = text.find('(', wordStart);
      std::size_t close = text.find(')', open);
      std::size_t end = close == std::string_view::npos ? text.size() : close;
      resume = StrToInt64(text.substr(open + 1, end - open - 1));
      p = close == std::string_view::npos ? text.size() : close + 1;
      word = NextWordView(text, p, kBlankSet);
    } else if (word.starts_with("skipped") || word.starts_with("refused")) {
      rate = 0;
      event.fileEnd = word.starts_with("skipped") ? FileEnd::kSkipped : FileEnd::kRefused;
    }
  }
  int64_t seconds = 1;
  if (rate == -1 && word == "ok:") {
    event.done = true;
    int64_t minutes = StrToInt(NextWordView(text, p, kColonSet));
    seconds = minutes * 60 + StrToInt(NextWordView(text, p, kCommaSet));
    rate = StrToInt(NextWordView(text, p, kBlankSet));
  }
  // For "1000 (400) ok: 0:05, 120" this gives 1000 - 400 = 600 bytes, moved in 5 seconds at a rate
  // of 120.
  int64_t bytes = size == -1 ? 1 : size - resume;
  if (event.done) {
    event.fileEnd = FileEnd::kDone;
    event.moved = std::max<int64_t>(size == -1 ? 0 : bytes, 0);
  }
  // A negative count marks bytes without a positive rate: a skipped file of 1000 ends with -1000,
  // rate 0 and the default 1 second. `moved` is set before the sign is turned and so stays
  // positive or zero.
  if (rate <= 0) bytes = -bytes;
  event.size = size;
  event.bytes = bytes;
  event.rate = rate;
  event.seconds = seconds;
}

// The view points into text_, so the next call overwrites what it shows.
std::string_view TmailParser::Folded(std::string_view raw) {
  text_.assign(raw);
  LowerCaseInPlace(text_);
  return text_;
}

bool TmailParser::Feed(std::string_view line, LogEvent& event) {
  // A line that passes has at least two bytes behind the prefix, which raw[0] below and text[0] in
  // FindPattern depend on.
  if (!MayTake(line)) return false;
  // Only the fields a kind fills are read by the assembler; the strings
  // keep their buffers from line to line.
  event.kind = EventKind::kNone;
  event.failure = line.substr(kPrefixLength);
  event.time = clock_.Time(line);
  event.addressLead = event.addressOk = event.hasMailer = event.hasAddress = false;
  // The text proper as the log has it; it is copied lower-cased only for
  // the lines whose words are read.
  const std::string_view raw = line.substr(kPrefixLength);
  const SectionSettings& settings = config_.settings;

  // An address line "zone:net/node..., using <mailer>".
  if (raw[0] >= '1' && raw[0] <= '9') {
    // Set before the word is tried: a text that begins with a digit but is no address goes on to
    // the patterns with addressLead true and addressOk false. An address line returns with kind
    // kNone, so it is known by addressOk.
    event.addressLead = true;
    const std::string_view text = Folded(raw);
    std::size_t p = 0;
    if (ReadAddressWord(config_, NextWordView(text, p, kCommaAtSet), event.address)) {
      event.addressOk = true;
      const std::string& using_ = TmailPattern(patterns_, kPatUsing);
      if (KeepsRemoteTexts(settings) && !using_.empty()) {
        // The original line is searched so that the mailer keeps its capitals. One more character,
        // the blank behind the mark, is stepped over, and a mark at the very end gives an empty
        // mailer. The editing rules are only passed along here, not applied.
        std::size_t at = line.find(using_);
        if (at != std::string_view::npos) {
          std::size_t from = std::min(at + using_.size() + 1, line.size());
          event.mailer.assign(line.substr(from));
          event.mailerRules = settings.twitinfo;
          event.hasMailer = true;
        }
      }
      return true;
    }
  }

  std::size_t p = 0;
  const int pattern = FindPattern(raw, p);
  event.kind = KindOf(pattern);
  // Lower-casing keeps every byte in its place, so the `p` found in `raw` is valid in either text.
  const std::string_view text = ReadsWords(event.kind) ? Folded(raw) : raw;
  switch (event.kind) {
    case EventKind::kCall:
      ReadCall(config_, text, p, event);
      break;
    case EventKind::kIncomingConnect:
    case EventKind::kOutgoingConnect:
      event.speed = ReadLinkSpeed(text, p);
      break;
    case EventKind::kSummary:
      ReadSummary(config_, text, p, event);
      break;
    case EventKind::kHandshake:
      // Both are reset here because the readers write them only for words they know; otherwise an
      // earlier line's handshake would show through.
      event.flags = 0;
      event.protocol = -1;
      Handshake(text, p, event);
      break;
    case EventKind::kExternalRun:
      event.request = Contains(text, ".req") || Contains(text, ".rq");
      break;
    case EventKind::kModem: {
      std::string_view rest = text.substr(std::min(p, text.size()));
      // This test must come first: "no carrier" also contains "carrier" and would otherwise count
      // as a connection.
      if (rest.starts_with("busy") || rest.starts_with("no ")) {
        event.modem = ModemAnswer::kBusy;
      } else if (Contains(rest, "connect") || Contains(rest, "carrier")) {
        event.modem = ModemAnswer::kConnect;
      } else {
        event.modem = ModemAnswer::kOther;
      }
      break;
    }
    case EventKind::kSysop: {
      event.hasSysop = KeepsRemoteTexts(settings);
      if (!event.hasSysop) break;
      // `p` counts from the text proper, so the prefix is added to reach the same place in the
      // original line, plus one for the blank. With "sysop:" that is 15 + 6 + 1 = 22. The rules
      // are applied before the cut, so the length limit holds for the edited name.
      std::size_t from = std::min(p + kPrefixLength + 1, line.size());
      event.sysop = CutRemoteText(ApplyTwitInfo(settings.twitinfo, line.substr(from)), kSysopLength);
      break;
    }
    case EventKind::kFile:
      // Must precede File, which returns early for requests and cancelled files and sets the end
      // of a file only when it finds one.
      event.StartFile();
      File(pattern, line, text, p, event);
      break;
    default:
      break;
  }
  // A dated line that matches no pattern also returns true, with kind kNone and its time and
  // failure text filled in.
  return true;
}

}  // namespace qorva
