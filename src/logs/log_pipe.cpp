#include "logs/log_pipe.h"

#include <string>
#include <string_view>

#include "logs/binkd_stage.h"
#include "logs/line_source.h"
#include "logs/log_events.h"
#include "logs/logs_state.h"
#include "logs/scan_pipe.h"
#include "logs/session_assembler.h"
#include "logs/third_mailer_stage.h"
#include "logs/tmail_parser.h"

namespace qorva {

namespace {

constexpr int kProgressEvery = 250;  // sessions between two progress reports

bool LongLine(std::string_view line) { return line.size() > 24; }
bool BinkdLine(std::string_view line) { return line[18] == '['; }
bool ThirdMailerLine(std::string_view line) { return line.compare(18, 3, "GPM") == 0; }

class Pipe {
 public:
  explicit Pipe(ScanPipe& pipe)
      : pipe_(pipe),
        logs_(pipe.logs),
        parser_(pipe.logs.patterns, pipe.config, pipe.logs.today),
        assembler_(pipe.config, pipe.sink) {}

  int64_t Run() {
    ClearThirdMailerPending(logs_.third);
    std::string_view line;
    while (NextLineView(logs_.source, pipe_.diagnostics, line)) {
      pipe_.diagnostics.Poll();  // a log without sessions is one long call
      TakeMemberYear();
      Line(line);
    }
    // The log ended: the session in hand ends with it, then the BinkD
    // sessions still open there, one after the other.
    do {
      assembler_.Finish();
      SessionEnded();
    } while (EndOpenBinkdSessions(pipe_) && (Replay(), true));
    return assembler_.Found();
  }

 private:
  // The year of a year-less line is that of the file it comes from.
  void TakeMemberYear() {
    LineSource& source = logs_.source;
    if (!source.memberBegun) return;
    source.memberBegun = false;
    const LogMember& member = source.members[source.member];
    if (member.hasReference) {
      logs_.today = member.reference;
      parser_.ForgetDate();
    }
  }

  void Line(std::string_view line) {
    MailerModes& modes = logs_.modes;
    modes.lineFromSource = true;
    if (LongLine(line)) modes.binkd = BinkdLine(line);
    if (modes.binkd) {
      held_.assign(line);
      RewriteBinkdLine(pipe_, held_);
      Deliver(held_, modes.thirdMailer, modes.thirdMailer);
      Replay();
      return;
    }
    if (LongLine(line)) modes.thirdMailer = ThirdMailerLine(line);
    if (!modes.thirdMailer) {
      Deliver(line, false, false);
      return;
    }
    held_ = RewriteThirdMailerLine(logs_.third, logs_.patterns, line);
    // Taken again in a next session, the line counts as written by the
    // mailer its own text names.
    const bool again = LongLine(held_) ? ThirdMailerLine(held_) : true;
    Deliver(held_, true, again);
  }

  // The lines of a BinkD session that ended, in the order they were logged.
  void Replay() {
    BinkdSlots& slots = logs_.binkd;
    MailerModes& modes = logs_.modes;
    while (ReplayActive(slots)) {
      NextReplayLine(slots, held_);
      modes.lineFromSource = false;
      if (LongLine(held_)) {
        modes.binkd = BinkdLine(held_);
        if (!modes.binkd) modes.thirdMailer = ThirdMailerLine(held_);
      }
      Deliver(held_, modes.thirdMailer, modes.thirdMailer);
    }
  }

  void Deliver(std::string_view line, bool thirdMailer, bool thirdMailerAgain) {
    if (!parser_.Feed(line, event_)) return;
    event_.thirdMailer = thirdMailer;
    event_.thirdMailerAgain = thirdMailerAgain;
    logs_.scan.Cover(event_.time);
    for (int ended = assembler_.Feed(event_); ended > 0; --ended) SessionEnded();
  }

  void SessionEnded() {
    // The scan ends at the size the log had when it was opened; at the end
    // the source's position is -1: all was read.
    if (sessions_++ % kProgressEvery == 0) {
      pipe_.diagnostics.Progress(LineSourceDone(logs_.source), LineSourceTotal(logs_.source));
    }
    ClearThirdMailerPending(logs_.third);
  }

  ScanPipe& pipe_;
  LogsState& logs_;
  TmailParser parser_;
  SessionAssembler assembler_;
  LogEvent event_;
  std::string held_;  // a BinkD or third-mailer line in T-Mail form
  int64_t sessions_ = 0;
};

}  // namespace

int64_t RecognizeSessions(ScanPipe& pipe) { return Pipe(pipe).Run(); }

}  // namespace qorva
