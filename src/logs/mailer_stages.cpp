/*
 * Hands out log lines one at a time, from the pushed-back slot, a running BinkD replay or the line
 * source, and rewrites each by the mailer its text points to. The mailer flags and the line's
 * origin stay in the shared RecognizerState between calls, so how a line is treated can depend on
 * the lines before it.
 */
#include "logs/mailer_stages.h"

#include "logs/binkd_stage.h"
#include "logs/line_source.h"
#include "logs/logs_state.h"
#include "logs/scan_pipe.h"
#include "logs/third_mailer_stage.h"

namespace qorva {

namespace {

// The line as it comes, before the mailer test.
bool NextRawLine(ScanPipe& pipe, std::string& line) {
  LogsState& logs = pipe.logs;
  RecognizerState& state = logs.modes;
  if (state.hasPushedBack) {
    state.hasPushedBack = false;
    state.lineFromSource = state.pushedBackFromSource;
    line.swap(state.pushedBack);
    return true;
  }
  if (ReplayActive(logs.binkd)) {
    state.lineFromSource = false;
    NextReplayLine(logs.binkd, line);
    return true;
  }
  state.lineFromSource = true;
  std::string_view view;
  if (!NextLineView(logs.source, pipe.diagnostics, view)) return false;
  // The year of a year-less line is that of the file it comes from.
  if (logs.source.memberBegun) {
    // Cleared here so that each member's reference date is taken over once, at its first line.
    logs.source.memberBegun = false;
    const LogMember& member = logs.source.members[logs.source.member];
    if (member.hasReference) {
      logs.today = member.reference;
      state.cacheValid = false;  // the cached day was counted from the member before
    }
  }
  line.assign(view.data(), view.size());
  return true;
}

}  // namespace

bool NextTmailLine(ScanPipe& pipe, std::string& line) {
  if (!NextRawLine(pipe, line)) return false;
  RecognizerState& state = pipe.logs.modes;
  // A line of 24 characters or fewer keeps the verdict of the last long one; the length test also
  // keeps index 18 within the line.
  if (line.size() > 24) state.binkd = line[18] == '[';
  if (state.binkd) {
    RewriteBinkdLine(pipe, line);
  } else {
    if (line.size() > 24) state.thirdMailer = line.compare(18, 3, "GPM") == 0;
    if (state.thirdMailer) line = RewriteThirdMailerLine(pipe.logs.third, pipe.logs.patterns, line);
  }
  return true;
}

void PushBackLine(ScanPipe& pipe, std::string_view line) {
  RecognizerState& state = pipe.logs.modes;
  state.pushedBack.assign(line.data(), line.size());
  state.hasPushedBack = true;
  // The origin is saved with the text, so the line read again reports the same lineFromSource.
  state.pushedBackFromSource = state.lineFromSource;
}

bool MoreLines(ScanPipe& pipe) {
  // The order matters: EndOpenBinkdSessions runs only once the source is at its end and no replay
  // is active.
  return pipe.logs.source.position != -1 || ReplayActive(pipe.logs.binkd) || EndOpenBinkdSessions(pipe);
}

}  // namespace qorva
