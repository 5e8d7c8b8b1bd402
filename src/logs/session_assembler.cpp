#include "logs/session_assembler.h"

#include <algorithm>

#include "logs/failure_reason.h"
#include "logs/scan_pipe.h"

namespace qorva {

namespace {

// A time running backwards by less than this is a line out of order and
// ignored; a larger step is taken as the log wrapping into a new year.
constexpr int64_t kBackwardsLimit = 15724800;  // 182 days

}  // namespace

int SessionAssembler::Feed(const LogEvent& event) {
  if (event.kind == EventKind::kLateFile) {
    LateFile(event);
    return 0;
  }
  int ended = 0;
  bool again = false;
  // An event is taken at most three times: once more in the same session,
  // and once in the next session after it ended the one in hand.
  for (int round = 0; round < 4; ++round) {
    const Step step = Take(event, again);
    again = true;
    if (step == Step::kGoOn) break;
    if (step == Step::kAgain) continue;
    const bool startsNext = step == Step::kEndAndAgain;
    sink_.LineStartsNext(startsNext, event.settled && (!startsNext || event.fromSource));
    End();
    ++ended;
    if (step == Step::kEnd) break;
  }
  return ended;
}

void SessionAssembler::Finish() {
  sink_.LineStartsNext(false, true);
  End();
}

void SessionAssembler::Fail(const LogEvent& event) {
  // The line that failed the session tells why.
  if (!failed_) NoteSessionFailure(record_, event.failure);
  failed_ = true;
  failureText_.assign(event.failure);
}

// The address of a call or summary line is the session's unless the
// session has one already that the `nodes` masks accept (an AKA the remote
// presented is kept over the one the summary names).
void SessionAssembler::SetRemoteAddress(const LogEvent& event) {
  if (!event.hasAddress) return;
  const int32_t zone = record_.remote.zone;
  if (zone == 0 || (zone > 0 && !sink_.Listed(record_.remote))) {
    record_.remote = event.address;
  }
}

// A connection's speed; `onLine` when the call was placed before (the
// connection gives the time on line), else the connection starts the session.
void SessionAssembler::LinkSpeed(const LogEvent& event, bool onLine) {
  record_.speed = event.speed;
  if (onLine) {
    record_.online = ClampToInt32(static_cast<int64_t>(event.time) - record_.startTime);
  } else {
    record_.startTime = event.time;
    record_.online = 0;
  }
}

// A call attempt. Returns true when the session goes on.
bool SessionAssembler::Call(const LogEvent& event) {
  const FtnAddress none{};
  if (!(record_.remote == none)) return false;
  SetRemoteAddress(event);
  record_.startTime = event.time;
  record_.speed = 0;
  if (!event.callResult) {
    awaitingModem_ = true;
    return true;
  }
  record_.online = event.online;
  if (event.callConnected) {
    connected_ = true;
    return true;
  }
  record_.endTime = ClampToInt32(static_cast<int64_t>(record_.startTime) + event.online);
  return false;
}

void SessionAssembler::File(const LogEvent& event) {
  if (event.outcome == FileOutcome::kRequest) {
    failed_ = false;
    failureText_.clear();
    return;
  }
  if (event.outcome == FileOutcome::kCancelled) {
    Fail(event);
    return;
  }
  const int32_t t = event.time;
  if (event.done && !event.inbound && sink_.CountsDownloads()) sink_.Download(event.nameAsRead, event.name, t);
  {
    // Every file goes to the sink, whatever the reports: the archive keeps
    // them all, the store only with the filelist report.
    FileRecord file;
    file.name = event.shownName;
    file.inbound = event.inbound ? 1 : 0;
    // A transfer time longer than the session so far (a rate rounded
    // down) would start the file before its session.
    file.startTime = ClampToInt32(t - event.seconds);
    if (record_.startTime != 0 && file.startTime < record_.startTime && record_.startTime <= t) {
      file.startTime = record_.startTime;
    }
    file.endTime = t;
    file.size = event.size;
    file.bytes = event.bytes;
    file.moved = event.moved;
    file.outcome = event.fileEnd;
    sink_.File(record_.remote, file, record_.startTime, record_.endTime);
  }
  if (event.bytes <= 0 || event.rate <= 0) return;
  if (RateKey(event.rate) < RateKey(record_.minCps)) record_.minCps = event.rate;
  if (event.rate > record_.maxCps) record_.maxCps = event.rate;
}

// A file of a session that has already ended: not moved, its size unknown,
// filed under the node the event names.
void SessionAssembler::LateFile(const LogEvent& event) {
  const int32_t t = event.time;
  FileRecord file;
  file.name = event.shownName;
  file.startTime = t - 1;
  file.endTime = t;
  file.size = -1;
  file.bytes = -1;  // one byte, not moved
  file.inbound = event.inbound ? 1 : 0;
  file.outcome = FileEnd::kInterrupted;
  sink_.File(event.address, file, t, t);
}

SessionAssembler::Step SessionAssembler::Running(const LogEvent& event) {
  if (event.request) {
    requestRunning_ = true;
    return Step::kGoOn;
  }
  requestRunning_ = false;
  int32_t& zone = record_.remote.zone;
  if (zone > 0) return Step::kGoOn;
  if (record_.startTime == 0) record_.startTime = event.time;
  if (zone == kZoneHuman) {
    if (int64_t{event.time} - oldEnd_ < 3) {
      humanDone_ = true;
    } else {
      // A program started well after the human caller left belongs to a
      // session of its own: this one ends where it was.
      record_.endTime = oldEnd_;
      complete_ = true;
      return Step::kAgain;
    }
  } else if (zone != kZoneSysop) {
    zone = kZoneExternal;
  }
  return Step::kGoOn;
}

bool SessionAssembler::Returned(EventKind kind) {
  if (record_.startTime == 0) record_.startTime = record_.endTime;
  const int32_t zone = record_.remote.zone;
  if (kind == EventKind::kExternalReturned && requestRunning_) {
    record_.flags |= kExtFreq;
    requestRunning_ = false;
  } else if (kind == EventKind::kTerminalLeft || zone != kZoneHuman || humanDone_) {
    if (detected_) return false;
    if (zone <= 0) complete_ = true;
  } else {
    humanDone_ = true;
  }
  return true;
}

SessionAssembler::Step SessionAssembler::Act(const LogEvent& event, bool again) {
  const int32_t t = event.time;
  int32_t& zone = record_.remote.zone;
  switch (event.kind) {
    case EventKind::kCall:
      if (Call(event)) return Step::kGoOn;
      Fail(event);
      return Step::kEnd;
    case EventKind::kRing:
      record_.startTime = t;
      record_.remote = FtnAddress{};
      record_.speed = 0;
      ringSeen_ = true;
      return Step::kGoOn;
    case EventKind::kIncomingConnect:
      linked_ = true;
      onlineIsSession_ = event.onlineIsSession;
      record_.remote = FtnAddress{};
      LinkSpeed(event, ringSeen_);
      ringSeen_ = false;
      record_.flags |= kIncoming;
      return Step::kGoOn;
    case EventKind::kOutgoingConnect:
      linked_ = true;
      onlineIsSession_ = event.onlineIsSession;
      LinkSpeed(event, connected_);
      return Step::kGoOn;
    case EventKind::kSummary:
      linked_ = true;
      if (event.summaryValid) {
        SetRemoteAddress(event);
        record_.received = event.received;
        record_.sent = event.sent;
        record_.online = event.online;
        onlineIsSession_ = event.onlineIsSession;
      }
      return Step::kEnd;
    case EventKind::kHandshakeFailure:
      if (event.onlineIsSession) linked_ = onlineIsSession_ = true;
      Fail(event);
      complete_ = true;
      return Step::kGoOn;
    case EventKind::kHandshake:
      record_.flags |= event.flags;
      if (event.protocol >= 0) record_.flags = WithProtocol(record_.flags, event.protocol);
      return Step::kGoOn;
    case EventKind::kPasswordMismatch:
      record_.flags |= kBadPassword;
      return Step::kGoOn;
    case EventKind::kProtected:
      record_.flags |= kProtected;
      return Step::kGoOn;
    case EventKind::kUnlisted:
      record_.flags |= kUnlisted;
      return Step::kGoOn;
    case EventKind::kHumanCaller:
      zone = kZoneHuman;
      if (again ? event.thirdMailerAgain : event.thirdMailer) humanDone_ = true;
      return Step::kGoOn;
    case EventKind::kClockSync:
      record_.startTime = ClampToInt32(int64_t{record_.startTime} + t - oldEnd_);
      return Step::kGoOn;
    case EventKind::kExternalRun:
      return Running(event);
    case EventKind::kExiting:
      if (zone != 0) Fail(event);
      return Step::kEnd;
    case EventKind::kExternalReturned:
    case EventKind::kTerminalLeft:
      return Returned(event.kind) ? Step::kGoOn : Step::kEnd;
    case EventKind::kTerminalEntered:
      record_.startTime = t;
      record_.speed = 0;
      zone = kZoneSysop;
      connected_ = true;
      return Step::kGoOn;
    case EventKind::kModem:
      if (!awaitingModem_) return Step::kGoOn;
      if (event.modem == ModemAnswer::kBusy) {
        Fail(event);
        return Step::kEnd;
      }
      if (event.modem == ModemAnswer::kConnect) {
        connected_ = true;
        awaitingModem_ = false;
      }
      return Step::kGoOn;
    case EventKind::kCrashRestore:
      record_.endTime = record_.startTime;
      Fail(event);
      return Step::kEnd;
    case EventKind::kDetected:
      detected_ = true;
      detectedCount_ = 0;
      zone = kZoneExternal;
      return Step::kGoOn;
    case EventKind::kSysop:
      if (event.hasSysop) {
        SetSessionSysop(record_, event.sysop);
      }
      return Step::kGoOn;
    case EventKind::kStarted:
      return Step::kEnd;
    case EventKind::kFile:
      File(event);
      return Step::kGoOn;
    case EventKind::kNone:
    case EventKind::kLateFile:
      break;
  }
  return Step::kGoOn;
}

SessionAssembler::Step SessionAssembler::Take(const LogEvent& event, bool again) {
  const EventKind kind = event.kind;
  if (event.addressLead && !event.addressOk && event.hasMailer) {
    // The remote's software without an address.
    SetSessionMailer(record_, event.mailer, event.mailerRules);
    return Step::kGoOn;
  }
  if (event.addressLead) {
    if (complete_) {
      record_.remote.zone = 0;
      complete_ = false;
    }
    if (event.addressOk) {
      record_.remote = event.address;
      if (event.hasMailer) {
        SetSessionMailer(record_, event.mailer, event.mailerRules);
      }
      return Step::kGoOn;
    }
  }
  // A finished session without a node address ends before any other line.
  if (complete_ && record_.remote.zone < 1) return Step::kEndAndAgain;
  const int64_t back = int64_t{record_.endTime} - event.time;
  if (back > 0 && back < kBackwardsLimit && kind != EventKind::kClockSync) return Step::kGoOn;
  oldEnd_ = record_.endTime;
  record_.endTime = event.time;
  if (kind == EventKind::kNone) return Step::kGoOn;
  // A finished session takes only its summary.
  if (complete_ && kind != EventKind::kSummary) {
    record_.endTime = oldEnd_;
    return Step::kEndAndAgain;
  }
  if (ringSeen_ && kind != EventKind::kIncomingConnect) {
    ringSeen_ = false;
    record_.startTime = 0;
  }
  const bool leaves = kind == EventKind::kExiting || kind == EventKind::kExternalReturned ||
                      kind == EventKind::kTerminalLeft;
  if (detected_ && !leaves) {
    if (detectedCount_ < 2) {
      ++detectedCount_;
    } else {
      detected_ = false;
      detectedCount_ = 0;
    }
  }
  return Act(event, again);
}

void SessionAssembler::End() {
  SessionRecord& record = record_;
  if (record.startTime == 0) record.startTime = record.endTime;
  const int64_t duration = int64_t{record.endTime} - record.startTime;
  if (onlineIsSession_) {
    record.online = ClampToInt32(std::max<int64_t>(duration, 1));
  } else if (duration - record.online > 120) {
    record.online = ClampToInt32(duration);
  }
  if (!failed_) record.flags |= kSuccess;
  if (!failed_) NoteSessionFailure(record, {});
  // Lines without an address within one second are no session, unless a
  // connection was made or the mailer logged the session's end: such a
  // session (a caller that hung up at once) is counted.
  if (!(record.endTime == record.startTime && record.remote.zone == 0 && !linked_)) {
    sink_.Session(record);
    ++found_;
  }
  record_ = SessionRecord{};
  oldEnd_ = 0;
  failed_ = complete_ = awaitingModem_ = connected_ = ringSeen_ = detected_ = linked_ = false;
  detectedCount_ = 0;
  humanDone_ = requestRunning_ = onlineIsSession_ = false;
  failureText_.clear();
}

}  // namespace qorva
