/*
 * Lines come in through NextTmailLine, lose their 15-character prefix, are lower-cased and matched
 * against the configured patterns, and what they say is gathered into a SessionRecord.
 * RecognizeSessions calls ExtractSession until the pipe has no more lines and gives the sink those
 * records that hold a session. Inside one call a Session object keeps the flags that decide how
 * the next line is understood, while RecognizerState, with its line buffers and date cache,
 * outlives the call. A line that turns out to belong to the following session is pushed back, so
 * that the next call starts with it. File transfers go to the sink at once, before the session
 * they belong to.
 */
#include "logs/tmail_recognizer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "config/config_state.h"
#include "core/calendar.h"
#include "core/text.h"
#include "logs/logs_state.h"
#include "logs/mailer_stages.h"
#include "logs/scan_pipe.h"
#include "logs/third_mailer_stage.h"

namespace qorva {

namespace {

// The T-Mail line prefix "dd/mm hh:mm:ss " is 15 characters; the text
// proper starts behind it.
constexpr std::size_t kPrefixLength = 15;
// A time running backwards by less than this is a line out of order and
// ignored; a larger step is taken as the log wrapping into a new year.
constexpr int64_t kBackwardsLimit = 15724800;  // 182 days

const CharSet kBlankSet = MakeCharSet(" \t");
const CharSet kBlankSlashSet = MakeCharSet(" \t/");
const CharSet kBlankCommaSet = MakeCharSet(" \t,");
const CharSet kCommaSet = MakeCharSet(",");
const CharSet kCommaAtSet = MakeCharSet(",@");
const CharSet kColonSet = MakeCharSet(":");
const CharSet kCallWordSet = MakeCharSet(" \t/:");

// Times are summed in 64 bits and then held at the 32-bit limits, so an absurd clock value
// saturates here instead of wrapping to the other sign.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The state of one ExtractSession call.
struct Session {
  ScanPipe& pipe;
  SessionRecord& record;
  const std::string* line = nullptr;  // the line as logged
  // A view into RecognizerState::text, which is refilled for the next line, so neither it nor a
  // word cut from it may be kept beyond the current line.
  std::string_view text;              // its text proper, lower-cased
  int32_t t = 0;                      // the line's time
  int32_t oldEnd = 0;                 // endTime before this line
  // If this is still false at the end, the record gets kSuccess. FileLine can take it back when a
  // request line follows.
  bool failed = false;
  // The session is over in substance, but a summary line may still follow and is accepted; another
  // recognized line is pushed back for the next session.
  bool complete = false;
  // A call line came without its result, so the modem line that follows decides. Otherwise modem
  // lines are ignored.
  bool awaitingModem = false;
  // startTime is already set by a call or a terminal entry, so an outgoing connection line must
  // measure from it rather than replace it.
  bool connected = false;
  bool ringSeen = false;
  bool detected = false;
  // Recognized lines outside the range kPatExiting to kPatTerminalLeft since the detection: two
  // are tolerated, the third clears `detected`.
  int detectedCount = 0;
  bool humanDone = false;
  bool requestRunning = false;

  // The zone also tells the kind of session: kZoneHuman, kZoneSysop and kZoneExternal stand where
  // a real zone would. Code here takes a value above 0 as a mail session, so these constants must
  // not be positive.
  int32_t& zone() { return record.remote.zone; }
  const SectionSettings& settings() const { return pipe.config.settings; }

  // An address that does not parse changes nothing. A parsed one fills an empty zone or replaces a
  // mail address that the section's `nodes` list does not match, so a matching address stays once
  // found; a special zone is not overwritten either.
  void SetRemoteAddress(std::string_view word) {
    ParsedAddress parsed = ParseAddress(pipe.config, word, AddressMode::kPlain);
    if (!parsed.ok()) return;
    if (zone() == 0 ||
        (zone() > 0 && !MatchMaskList(pipe.config, record.remote, settings().nodes))) {
      record.remote = parsed.address;
    }
  }

  // Link speed of a connection line, and its start or time on line.
  void ParseLinkSpeed(std::size_t p, bool flag) {
    std::size_t at = text.find("connect");
    if (at != std::string_view::npos) {
      p = at + 7;
    } else if ((at = text.find("carrier")) != std::string_view::npos) {
      p = at + 7;
    }
    // These marks are looked for last because the speed behind them takes precedence over the word
    // behind "connect" or "carrier".
    if ((at = text.find(":tx/")) != std::string_view::npos) p = at + 4;
    if ((at = text.find("/tx:")) != std::string_view::npos) p = at + 4;
    std::string_view word = NextWordView(text, p, kBlankSet);
    if (p < text.size() && p > 0 && text[p - 1] == ' ' && p + 1 < text.size() &&
        IsDigit(text[p + 1])) {
      word = NextWordView(text, p, kBlankSet);
    }
    if (Contains(word, "tcp/ip")) {
      record.speed = kSpeedTcpIp;
    } else if (Contains(word, "binkp")) {
      record.speed = kSpeedBinkp;
    } else {
      // Just the leading digits count: "14400/arq" gives 14400. A word that starts with no digit
      // gives 300.
      std::size_t digits = 0;
      while (digits < word.size() && IsDigit(word[digits])) ++digits;
      record.speed = digits == 0 ? 300 : StrToInt(std::string_view(word).substr(0, digits));
    }
    // With the flag set, the time since the ring or call becomes the time on line: a start of 1000
    // and a line at 1025 give 25. Without it the session starts at this line.
    if (flag) {
      record.online = Clamp32(static_cast<int64_t>(t) - record.startTime);
    } else {
      record.startTime = t;
      record.online = 0;
    }
  }

  // A call attempt (polling, calling, trying). Returns true when the
  // session goes on.
  bool CallAttempt(std::size_t p) {
    // A remote address already present means that an attempt was made before; returning false lets
    // Act mark the session failed and end it.
    const FtnAddress none{};
    if (!(record.remote == none)) return false;
    SetRemoteAddress(NextWordView(text, p, kCommaAtSet));
    record.startTime = t;
    record.speed = 0;
    // No result on this line: the session stays open until a modem line tells how the call went.
    if (!Contains(text, ": ")) {
      awaitingModem = true;
      return true;
    }
    // The result stands behind the last colon of the line, not inside the
    // address at its start.
    std::size_t colon = text.rfind(':');
    bool frontIsNumber = false;
    int32_t online = 0;
    if (colon != std::string_view::npos && colon >= 20) {
      // The word just before the last colon decides. If it reads as a number the call connected;
      // otherwise it failed, and the seconds behind the colon set the end, so a start of 1000 with
      // 35 seconds ends at 1035.
      std::size_t blank = text.rfind(' ', colon);
      std::size_t q = blank == std::string_view::npos ? 0 : blank;
      std::string_view front = NextWordView(text, q, kCallWordSet);
      frontIsNumber = StrToInt(front) >= 0;
      q = colon + 1;
      online = StrToInt(NextWordView(text, q, kBlankSet));
      if (online < 0) online = 0;
      // An implausible count is replaced, not cut to the limit: 200 stays 200, 201 becomes 120.
      if (online > 200) online = 120;
    }
    record.online = online;
    if (frontIsNumber) {
      connected = true;
      return true;
    }
    record.endTime = Clamp32(static_cast<int64_t>(record.startTime) + online);
    return false;
  }

  // "■ addr, bytes received/sent, time h:mm:ss": the session's figures.
  void Summary(std::size_t p) {
    // Without an address that starts with 1 to 9 no figures are taken, yet Act still ends the
    // session. Below, the words must be read in this order, since each read moves `p` on.
    if (p + 1 >= text.size() || text[p + 1] < '1' || text[p + 1] > '9') return;
    SetRemoteAddress(NextWordView(text, p, kCommaSet));
    NextWordView(text, p, kBlankSet);
    record.received = std::max<int64_t>(StrToInt64(NextWordView(text, p, kBlankSlashSet)), 0);
    record.sent = std::max<int64_t>(StrToInt64(NextWordView(text, p, kCommaSet)), 0);
    NextWordView(text, p, kBlankSet);
    // The leading zero brings a one-digit hour to two places, so the fields stand at 0, 3 and 6:
    // "1:02:03" becomes "01:02:03" and gives 3600 + 120 + 3 = 3723.
    std::string time = "0";
    time += NextWordView(text, p, kBlankSet);
    auto field = [&](std::size_t at) { return at < time.size() ? StrToInt(time.substr(at, 2)) : -1; };
    record.online = Clamp32(int64_t{field(0)} * 3600 + int64_t{field(3)} * 60 + field(6));
  }

  void Handshake(std::size_t p) {
    if (NextWordView(text, p, kBlankCommaSet) == "emsi") record.flags |= kEmsi;
    NextWordView(text, p, kBlankSet);
    std::string_view word = NextWordView(text, p, kBlankCommaSet);
    // Stays -1 for binkp, which has a flag of its own, and for unknown words; the protocol bits in
    // the flags are then left alone.
    int protocol = -1;
    if (word == "binkp") {
      record.flags |= kBinkp;
    } else if (word == "xmodem") {
      protocol = kProtocolXModem;
    } else if (word == "zmodem") {
      protocol = kProtocolZModem;
    } else if (word == "zedzap") {
      protocol = kProtocolZedZap;
    } else if (word == "dirzap") {
      protocol = kProtocolDirZap;
    } else if (word == "janus") {
      protocol = kProtocolJanus;
    } else if (Contains(word, "hydra")) {
      // Hydra is looked for inside the word, since a suffix may follow: "hydra/hdx" selects the
      // half-duplex value.
      protocol = Contains(word, "/hdx") ? kProtocolHydraHdx : kProtocolHydra;
    }
    if (protocol >= 0) record.flags = WithProtocol(record.flags, protocol);
  }

  void FileLine(int pattern, std::size_t p) {
    // -1 means not decided yet, 0 a transfer that did not go through, and a positive value the
    // rate read from the line.
    int32_t rate = -1;
    NextWordView(text, p, kBlankCommaSet);
    if (p > 0 && p <= text.size() && text[p - 1] != ' ') {
      while (p < text.size() && text[p] != ' ') ++p;
    }
    const std::string_view nameWord = NextWordView(text, p, kBlankSet);
    std::string nameAsRead(nameWord);
    // The name as the log writes it: the text proper is the line lower-cased
    // from kPrefixLength on, so the word stands at the same place in the line.
    std::string_view nameInLine;
    // An empty word may have no data pointer into `text`, so the offset is computed just for a
    // real one.
    if (!nameWord.empty()) {
      const std::size_t nameAt = kPrefixLength + static_cast<std::size_t>(nameWord.data() - text.data());
      nameInLine = std::string_view(*line).substr(std::min(nameAt, line->size()), nameWord.size());
    }
    // Patterns 1 to 6 come in pairs that share a request mark: 1 and 2 use the first, 3 and 4 the
    // second, 5 and 6 the third. A name found within the mark is no file: nothing is reported and
    // an earlier failure is withdrawn.
    const std::string& requestMark = TmailPattern(pipe.logs.patterns, kPatJanusRequest + (pattern - 1) / 2);
    if (!nameAsRead.empty() && Contains(requestMark, nameAsRead)) {
      failed = false;
      return;
    }
    // The position found in the lower-cased name is used for the name as logged too, which relies
    // on lower-casing keeping the length. "c:\in\a.zip" leaves "a.zip".
    std::size_t slash = nameAsRead.find_last_of("/\\:");
    std::string name = Cut(slash == std::string::npos ? nameAsRead : nameAsRead.substr(slash + 1),
                           kFileNameLength);
    std::string shownName = Cut(slash == std::string::npos ? nameInLine : nameInLine.substr(slash + 1),
                                kFileNameLength);
    int64_t size = StrToInt64(NextWordView(text, p, kBlankCommaSet));
    int64_t resume = 0;
    std::string_view word;
    if (size == -1) {
      rate = 0;
    } else {
      std::size_t wordStart = p;
      word = NextWordView(text, p, kBlankSet);
      // A number in parentheses is the offset at which the transfer resumed. It is read up to the
      // closing parenthesis, or to the end of the text when there is none, and the outcome word is
      // taken from behind it.
      if (word.starts_with("(")) {
        std::size_t open = text.find('(', wordStart);
        std::size_t close = text.find(')', open);
        std::size_t end = close == std::string_view::npos ? text.size() : close;
        resume = StrToInt64(text.substr(open + 1, end - open - 1));
        p = close == std::string_view::npos ? text.size() : close + 1;
        word = NextWordView(text, p, kBlankSet);
      } else if (word.starts_with("skipped") || word.starts_with("refused")) {
        rate = 0;
      }
    }
    const std::string& cancelMark = TmailPattern(pipe.logs.patterns, kPatCancelFirst + pattern - 1);
    // The emptiness test matters: an empty mark would be found in any text and turn each transfer
    // into a failure.
    if (!cancelMark.empty() && Contains(text, cancelMark)) {
      failed = true;
      return;
    }
    int64_t seconds = 1;
    if (rate == -1 && word == "ok:") {
      if (pattern % 2 == 1 && pipe.sink.CountsDownloads()) pipe.sink.Download(nameAsRead, name, t);
      int64_t minutes = StrToInt(NextWordView(text, p, kColonSet));
      // Minutes and seconds are joined here: "2:05" gives 125.
      seconds = minutes * 60 + StrToInt(NextWordView(text, p, kCommaSet));
      rate = StrToInt(NextWordView(text, p, kBlankSet));
    }
    // The sign carries the outcome. A size of 100000 resumed at 40000 gives 60000, or -60000 when
    // the transfer did not succeed; an unreadable size gives -1.
    int64_t bytes = size == -1 ? 1 : size - resume;
    if (rate <= 0) bytes = -bytes;
    if (settings().statistics.filelist) {
      FileRecord file;
      file.name = shownName;
      file.inbound = pattern % 2 == 0 ? 1 : 0;
      // A transfer time longer than the session so far (a rate rounded
      // down) would start the file before its session.
      file.startTime = Clamp32(t - seconds);
      // The start is moved up just when the session began no later than this line; otherwise the
      // file would start after its own end.
      if (record.startTime != 0 && file.startTime < record.startTime && record.startTime <= t) {
        file.startTime = record.startTime;
      }
      file.endTime = t;
      file.size = size;
      file.bytes = bytes;
      pipe.sink.File(record.remote, file, record.startTime, record.endTime);
    }
    // Refused, skipped and unrated transfers must not disturb the session's lowest and highest
    // rates.
    if (bytes <= 0 || rate <= 0) return;
    if (RateKey(rate) < RateKey(record.minCps)) record.minCps = rate;
    if (rate > record.maxCps) record.maxCps = rate;
  }

  // Acts on a recognized line. Returns false when the session ends.
  bool Act(int pattern, std::size_t p) {
    // The caller has already moved record.endTime to this line and kept the former value in
    // oldEnd. A false result ends the session with this line consumed, unless the line was pushed
    // back.
    switch (pattern) {
      case kPatPolling:
      case kPatCalling:
      case kPatTrying:
        if (CallAttempt(p)) return true;
        failed = true;
        return false;
      case kPatRing:
        // The ring's time is kept so that the incoming-call line can count from it; ExtractSession
        // drops it again if another recognized line comes next.
        record.startTime = t;
        record.remote = FtnAddress{};
        record.speed = 0;
        ringSeen = true;
        return true;
      case kPatIncomingCall:
        record.remote = FtnAddress{};
        ParseLinkSpeed(p, ringSeen);
        ringSeen = false;
        record.flags |= kIncoming;
        return true;
      case kPatOutgoingCall:
        ParseLinkSpeed(p, connected);
        return true;
      case kPatSummary:
        Summary(p);
        return false;
      case kPatHandshakeFailure:
      case kPatHandshakeFailure2:
        failed = true;
        // The session is not ended here, so that a summary line right behind the failure can still
        // add its figures.
        complete = true;
        return true;
      case kPatHandshake:
        Handshake(p);
        return true;
      case kPatPasswordMismatch:
        record.flags |= kBadPassword;
        return true;
      case kPatProtected:
        record.flags |= kProtected;
        return true;
      case kPatUnlisted:
        record.flags |= kUnlisted;
        return true;
      case kPatHumanCaller:
        zone() = kZoneHuman;
        if (pipe.logs.modes.thirdMailer) humanDone = true;
        return true;
      case kPatClockSync:
        record.startTime = Clamp32(int64_t{record.startTime} + t - oldEnd);
        return true;
      case kPatRunning:
      case kPatRunning2:
        Running();
        return true;
      case kPatExiting:
        if (zone() != 0) failed = true;
        return false;
      case kPatReturned:
      case kPatTerminalLeft:
        return Returned(pattern);
      case kPatTerminalEntered:
        record.startTime = t;
        record.speed = 0;
        zone() = kZoneSysop;
        connected = true;
        return true;
      case kPatModem:
        if (!awaitingModem) return true;
        {
          std::string_view rest = text.substr(std::min(p, text.size()));
          if (rest.starts_with("busy") || rest.starts_with("no ")) {
            failed = true;
            return false;
          }
          if (Contains(rest, "connect") || Contains(rest, "carrier")) {
            connected = true;
            awaitingModem = false;
          }
        }
        return true;
      case kPatCrashRestore:
        // With start and end equal, RecognizeSessions drops the record if no zone is known; one
        // with an address is still reported as failed.
        record.endTime = record.startTime;
        failed = true;
        return false;
      case kPatDetected:
        detected = true;
        detectedCount = 0;
        zone() = kZoneExternal;
        return true;
      case kPatSysop:
        if (settings().statistics.sysop) {
          // `p` counts within the text proper, so the prefix length is added to reach the same
          // place in the line as logged, which keeps its capitals. The bound keeps substr from
          // throwing when nothing follows.
          std::size_t from = std::min(p + kPrefixLength + 1, line->size());
          record.sysop = Cut(ApplyTwitInfo(settings().twitinfo, std::string_view(*line).substr(from)),
                             kSysopLength);
        }
        return true;
      case kPatStarted:
        return false;
      default:
        if (pattern >= 1 && pattern <= 6) FileLine(pattern, p);
        return true;
    }
  }

  // Tells a file-request processor from another program. Within a mail session the latter changes
  // nothing more; without one it makes the session an external one, or belongs to a human caller.
  void Running() {
    if (Contains(text, ".req") || Contains(text, ".rq")) {
      requestRunning = true;
      return;
    }
    requestRunning = false;
    if (zone() > 0) return;
    if (record.startTime == 0) record.startTime = t;
    if (zone() == kZoneHuman) {
      // A program started less than 3 seconds after the last line belongs to the caller's session.
      // After a longer gap the session ends at that last line, and the pushed-back line comes
      // round again, meets `complete` and opens the next session.
      if (int64_t{t} - oldEnd < 3) {
        humanDone = true;
      } else {
        record.endTime = oldEnd;
        PushBackLine(pipe, *line);
        complete = true;
      }
    } else if (zone() != kZoneSysop) {
      zone() = kZoneExternal;
    }
  }

  // A return from a request processor just sets kExtFreq. For a human caller the first return sets
  // humanDone and a later one completes the session; after a detection the session ends at once.
  bool Returned(int pattern) {
    if (record.startTime == 0) record.startTime = record.endTime;
    if (pattern == kPatReturned && requestRunning) {
      record.flags |= kExtFreq;
      requestRunning = false;
    } else if (pattern == kPatTerminalLeft || zone() != kZoneHuman || humanDone) {
      if (detected) return false;
      if (zone() <= 0) complete = true;
    } else {
      humanDone = true;
    }
    return true;
  }

  // An address line "zone:net/node..., using <mailer>". Returns true when
  // it was one.
  bool AddressLine() {
    // This test runs before the pattern search, and a line accepted here does not move endTime. An
    // address here replaces the remote one unconditionally, unlike in SetRemoteAddress.
    if (text.empty() || text[0] < '1' || text[0] > '9') return false;
    if (complete) {
      zone() = 0;
      complete = false;
    }
    std::size_t p = 0;
    ParsedAddress parsed = ParseAddress(pipe.config, NextWordView(text, p, kCommaAtSet), AddressMode::kPlain);
    if (!parsed.ok()) return false;
    record.remote = parsed.address;
    const auto& stats = settings().statistics;
    const std::string& using_ = TmailPattern(pipe.logs.patterns, kPatUsing);
    if ((stats.sysop || stats.mailer) && !using_.empty()) {
      // The search is in the line as logged, so the pattern must match in case as well; one
      // character behind it is skipped.
      std::size_t at = line->find(using_);
      if (at != std::string::npos) {
        std::size_t from = std::min(at + using_.size() + 1, line->size());
        record.mailer = Cut(ApplyTwitInfo(settings().twitinfo, std::string_view(*line).substr(from)),
                            kMailerLength);
      }
    }
    return true;
  }

  // The first pattern, in table order, that the text matches; 0 for none.
  // `p` is set behind the match.
  int FindPattern(std::size_t& p) const {
    const TmailPatterns& patterns = pipe.logs.patterns;
    // The text must not be empty, which PassesLineSyntax ensures by asking for at least two
    // characters behind the prefix. The first match wins, so a pattern that begins with another
    // one must stand before it.
    for (uint8_t n : patterns.candidates[static_cast<unsigned char>(text[0])]) {
      const std::string& pattern = patterns.text[n];
      // These two may stand anywhere in the text; the others must begin it.
      if (n == kPatCrashRestore || n == kPatStarted) {
        std::size_t at = text.find(pattern);
        if (at == std::string_view::npos) continue;
        p = at + pattern.size();
        return n;
      }
      if (text.starts_with(pattern)) {
        p = pattern.size();
        return n;
      }
    }
    return 0;
  }
};

bool PassesLineSyntax(const std::string& line) {
  return line.size() > kPrefixLength + 1 && line[0] >= '0' && line[0] <= '3';
}

}  // namespace

int32_t LineTime(std::string_view line, const LocalDateTime& today) {
  return DateTimeToSeconds(line, today);
}

// Neighbouring lines mostly share a date, so the calendar work is done when "dd/mm" changes and
// the clock is added to the kept day: 01:02:03 adds 3723. The cache does not note `today`, so
// callers must pass the same day throughout.
int32_t RecognizerState::LineTime(std::string_view line, const LocalDateTime& today) {
  if (line.size() < 14) return qorva::LineTime(line, today);
  if (!cacheValid || line.compare(0, 5, std::string_view(cachedDate, 5)) != 0) {
    CalendarRecord day;
    day.day = StrToInt(line.substr(0, 2));
    day.month = StrToInt(line.substr(3, 2));
    day.year = InferYear(day.month, day.day, today);
    day.hour = day.minute = day.second = 0;
    // DateToSeconds wraps to 32 bits; the day start is kept as it gave it,
    // and the sum below wraps the same way.
    cachedDay = DateToSeconds(day);
    std::copy_n(line.data(), 5, cachedDate);
    cacheValid = true;
  }
  int64_t clock = int64_t{StrToInt(line.substr(6, 2))} * 3600 + int64_t{StrToInt(line.substr(9, 2))} * 60 +
                  StrToInt(line.substr(12, 2));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cachedDay + clock)));
}

void ExtractSession(ScanPipe& pipe, SessionRecord& record) {
  record = SessionRecord{};
  LogsState& logs = pipe.logs;
  ClearThirdMailerPending(logs.third);
  // A fresh object for each call, so no flag of one session reaches the next.
  Session s{pipe, record, nullptr, {}};
  RecognizerState& state = logs.modes;
  std::string& line = state.line;
  std::string& text = state.text;

  while (NextTmailLine(pipe, line)) {
    pipe.diagnostics.Poll();  // a log without sessions is one long call
    if (!PassesLineSyntax(line)) continue;

    s.line = &line;
    s.t = state.LineTime(line, logs.today);
    // Done before lines out of order are dropped, so their times are covered too.
    logs.scan.Cover(s.t);
    text.assign(line, kPrefixLength);
    LowerCaseInPlace(text);
    s.text = text;

    if (s.AddressLine()) continue;
    // Without a mail address, even an unrecognized line closes a complete session. With one, the
    // later test waits for a recognized line, so that the summary can still arrive.
    if (s.complete && s.zone() < 1) {
      PushBackLine(pipe, line);
      break;
    }
    std::size_t p = 0;
    int pattern = s.FindPattern(p);
    // With an end of 1000, a line at 990 is ignored. A clock-sync line is exempt because a step
    // back is just what it may report.
    int64_t back = int64_t{record.endTime} - s.t;
    if (back > 0 && back < kBackwardsLimit && pattern != kPatClockSync) continue;
    s.oldEnd = record.endTime;
    record.endTime = s.t;
    if (pattern == 0) continue;
    if (s.complete && pattern != kPatSummary) {
      PushBackLine(pipe, line);
      // The line belongs to the next session, so the end it had just set is taken back.
      record.endTime = s.oldEnd;
      break;
    }
    // A ring counts just when the very next recognized line is the incoming call; otherwise its
    // start time is dropped.
    if (s.ringSeen && pattern != kPatIncomingCall) {
      s.ringSeen = false;
      record.startTime = 0;
    }
    if (s.detected && (pattern < kPatExiting || pattern > kPatTerminalLeft)) {
      if (s.detectedCount < 2) {
        ++s.detectedCount;
      } else {
        s.detected = false;
        s.detectedCount = 0;
      }
    }
    const bool failedBefore = s.failed;
    const bool goesOn = s.Act(pattern, p);
    // The line that failed the session tells why.
    if (s.failed && !failedBefore) NoteSessionFailure(record, std::string_view(line).substr(kPrefixLength));
    if (!goesOn) break;
  }

  if (record.startTime == 0) record.startTime = record.endTime;
  int64_t duration = int64_t{record.endTime} - record.startTime;
  // A time on line that falls more than 120 seconds short of the duration is replaced by it: with
  // a duration of 500, 300 becomes 500 while 400 stays.
  if (duration - record.online > 120) record.online = Clamp32(duration);
  if (!s.failed) record.flags |= kSuccess;
  // FileLine may have withdrawn a failure whose line was already noted, so a successful session
  // passes an empty text.
  if (!s.failed) NoteSessionFailure(record, {});
}

int64_t RecognizeSessions(ScanPipe& pipe) {
  constexpr int kProgressEvery = 250;  // sessions between two progress reports
  const LineSource& source = pipe.logs.source;
  int64_t found = 0;
  int64_t calls = 0;
  SessionRecord record;
  while (MoreLines(pipe)) {
    ExtractSession(pipe, record);
    // The scan ends at the size the log had when it was opened; at the end
    // the source's position is -1: all was read.
    if (calls++ % kProgressEvery == 0) {
      pipe.diagnostics.Progress(LineSourceDone(source), LineSourceTotal(source));
    }
    // Nothing was found when no time passed and no zone is known. A failed call of zero length
    // still counts if it has an address.
    if (record.endTime == record.startTime && record.remote.zone == 0) continue;
    pipe.sink.Session(record);
    ++found;
  }
  return found;
}

}  // namespace qorva
