#pragma once
// The one session extractor: turns T-Mail log lines (and the BinkD and
// third-mailer lines after their rewriting) into SessionRecords and, with
// the filelist report, FileRecords.
#include <cstdint>
#include <string>
#include <string_view>

#include "logs/records.h"
#include "platform/platform.h"

namespace qorva {

struct RunContext;

// State that lives across sessions: which mailer wrote the last long line,
// and buffers reused from line to line.
struct RecognizerState {
  bool binkd = false;        // character 19 of the last long line was "["
  bool thirdMailer = false;  // characters 19-21 of the last long non-BinkD line were "GPM"
  std::string line;          // the line in hand
  std::string text;          // its text proper, lower-cased
  // LineTime with the start of the day of the last date met kept.
  int32_t LineTime(std::string_view line, const LocalDateTime& today);
  char cachedDate[5] = {};
  bool cacheValid = false;
  int64_t cachedDay = 0;     // seconds of 00:00:00 of cachedDate
};

// Fills `record` with the next session of the log. startTime == endTime and
// zone 0 means no session was found (the log ended).
void ExtractSession(RunContext& ctx, SessionRecord& record);

// Time of a T-Mail line "dd/mm hh:mm:ss ...": the year is today's, or the
// year before when the date lies later in the year than today.
int32_t LineTime(std::string_view line, const LocalDateTime& today);

// Applies the `twitinfo` editing rules to a sysop name or mailer text.
std::string ApplyTwitInfo(std::string_view rules, std::string_view text);

}  // namespace qorva
