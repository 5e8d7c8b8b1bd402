#include "logs/log_pipe.h"

#include <string>
#include <string_view>

#include "logs/binkd_parser.h"
#include "logs/line_source.h"
#include "logs/log_events.h"
#include "logs/logs_state.h"
#include "logs/scan_pipe.h"
#include "logs/session_assembler.h"
#include "logs/third_mailer_parser.h"
#include "logs/tmail_parser.h"

namespace qorva {

namespace {

constexpr int kProgressEvery = 250;  // sessions between two progress reports

bool LongLine(std::string_view line) { return line.size() > 24; }
bool BinkdLine(std::string_view line) { return line[18] == '['; }
bool ThirdMailerLine(std::string_view line) { return line.compare(18, 3, "GPM") == 0; }

class Pipe final : public EventTaker {
 public:
  explicit Pipe(ScanPipe& pipe)
      : pipe_(pipe),
        logs_(pipe.logs),
        parser_(pipe.logs.patterns, pipe.config, pipe.logs.clock),
        binkd_(pipe.config, pipe.logs.clock, pipe.diagnostics),
        third_(pipe.config, pipe.logs.clock),
        assembler_(pipe.sink) {}

  ScanOutcome Run() {
    pipe_.sink.Follow(place_);
    std::string_view line;
    while (NextLineView(logs_.source, pipe_.diagnostics, line)) {
      pipe_.diagnostics.Poll();  // a log without sessions is one long call
      TakeMemberYear();
      Place();
      Line(line);
    }
    Place();
    // The log ended: the session in hand ends with it, then the BinkD
    // sessions still open there, one after the other.
    do {
      assembler_.Finish();
      SessionEnded();
    } while (binkd_.EndOpenSessions(*this));
    binkd_.ReportLeftovers();
    ScanOutcome outcome;
    outcome.sessions = assembler_.Found();
    outcome.leftovers = binkd_.Reported();
    return outcome;
  }

  // An event of a BinkD session.
  void Take(LogEvent& event) override {
    event.thirdMailer = event.thirdMailerAgain = logs_.modes.thirdMailer;
    Assemble(event);
  }

 private:
  // Where the line in hand lies, for the sink.
  void Place() {
    const LineSource& source = logs_.source;
    place_.member = source.member;
    place_.lineStart = source.lineStart;
    place_.lineEnd = source.lineEnd;
    place_.memberEnded = source.memberEnded;
    place_.logEnded = source.position < 0;
  }

  // The year of a year-less line is placed against the file it comes from:
  // each file of a family starts the clock again with its own reference.
  void TakeMemberYear() {
    LineSource& source = logs_.source;
    if (!source.memberBegun) return;
    source.memberBegun = false;
    const LogMember& member = source.members[source.member];
    if (member.hasReference) {
      logs_.clock.Reset(member.reference, member.firmReference);
      parser_.ForgetDate();
      binkd_.ForgetDate();
      third_.ForgetDate();
    }
  }

  void Line(std::string_view line) {
    MailerModes& modes = logs_.modes;
    if (LongLine(line)) modes.binkd = BinkdLine(line);
    if (modes.binkd) {
      // A line taken for BinkD's may still be a T-Mail one (a short line
      // among BinkD lines, or a T-Mail text with "[" in its fourth place);
      // a BinkD line proper, led by its level mark, goes to BinkD alone.
      if (TmailParser::MayTake(line)) Deliver(line, modes.thirdMailer, modes.thirdMailer);
      binkd_.Feed(line, *this);
      return;
    }
    if (LongLine(line)) modes.thirdMailer = ThirdMailerLine(line);
    if (!modes.thirdMailer) {
      Deliver(line, false, false);
      return;
    }
    // A human caller's line that ends a session and is taken again as the
    // first of the next one no longer ends that one at once.
    if (third_.Feed(line, event_)) FromSource(true, false);
  }

  // A T-Mail line from the source.
  void Deliver(std::string_view line, bool thirdMailer, bool thirdMailerAgain) {
    if (parser_.Feed(line, event_)) FromSource(thirdMailer, thirdMailerAgain);
  }

  // The event of the line the source just gave.
  void FromSource(bool thirdMailer, bool thirdMailerAgain) {
    event_.thirdMailer = thirdMailer;
    event_.thirdMailerAgain = thirdMailerAgain;
    event_.fromSource = true;
    event_.settled = binkd_.Settled(event_.time);
    Assemble(event_);
  }

  void Assemble(const LogEvent& event) {
    if (event.kind != EventKind::kLateFile) logs_.scan.Cover(event.time);
    for (int ended = assembler_.Feed(event); ended > 0; --ended) SessionEnded();
  }

  void SessionEnded() {
    // The scan ends at the size the log had when it was opened; at the end
    // the source's position is -1: all was read.
    if (sessions_++ % kProgressEvery == 0) {
      pipe_.diagnostics.Progress(LineSourceDone(logs_.source), LineSourceTotal(logs_.source));
    }
    third_.SessionEnded();
  }

  ScanPipe& pipe_;
  LogsState& logs_;
  TmailParser parser_;
  BinkdParser binkd_;
  ThirdMailerParser third_;
  SessionAssembler assembler_;
  LogEvent event_;
  LinePlace place_;
  int64_t sessions_ = 0;
};

}  // namespace

ScanOutcome RecognizeSessions(ScanPipe& pipe) { return Pipe(pipe).Run(); }

}  // namespace qorva
