#pragma once
// The recognizer, the last stage of the scan's pipe: turns T-Mail log lines
// (and the BinkD and third-mailer lines after their stages) into
// SessionRecords and, with the filelist report, FileRecords, and hands them
// to the pipe's sink.
#include <cstdint>
#include <string>
#include <string_view>

#include "logs/records.h"
#include "platform/platform.h"

namespace qorva {

struct ScanPipe;

// State that lives across sessions: which mailer wrote the last long line,
// and buffers reused from line to line.
struct RecognizerState {
  bool binkd = false;        // character 19 of the last long line was "["
  bool thirdMailer = false;  // characters 19-21 of the last long non-BinkD line were "GPM"
  std::string line;          // the line in hand
  std::string text;          // its text proper, lower-cased
  bool hasPushedBack = false;
  std::string pushedBack;    // the line the recognizer pushed back
  bool lineFromSource = false;        // the line in hand was read from the log itself
  bool pushedBackFromSource = false;  // so was the pushed-back line (not from a binkd replay)
  // LineTime with the start of the day of the last date met kept.
  int32_t LineTime(std::string_view line, const LocalDateTime& today);
  char cachedDate[5] = {};
  bool cacheValid = false;
  int64_t cachedDay = 0;     // seconds of 00:00:00 of cachedDate
};

// Fills `record` with the next session of the log. startTime == endTime and
// zone 0 means no session was found (the log ended).
void ExtractSession(ScanPipe& pipe, SessionRecord& record);

// Extracts every session of the log and hands each found one to the sink,
// telling the diagnostics how far the scan is. Returns the number of
// sessions found.
int64_t RecognizeSessions(ScanPipe& pipe);

// Time of a T-Mail line "dd/mm hh:mm:ss ...": the year is today's, or the
// year before when the date lies later in the year than today.
int32_t LineTime(std::string_view line, const LocalDateTime& today);

// Applies the `twitinfo` editing rules to a sysop name or mailer text.
std::string ApplyTwitInfo(std::string_view rules, std::string_view text);

}  // namespace qorva
