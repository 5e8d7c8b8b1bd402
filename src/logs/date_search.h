#pragma once
// Finding where a log's lines of a given day begin, for cutting a log by
// date. Log lines carry no year: the date clock places them
// (core/date_clock.h).
#include <cstdint>
#include <string>

namespace qorva {

class Diagnostics;
struct LocalDateTime;

struct DateCutPoint {
  // Byte offset of the first qualifying line minus 2 (the place of the line
  // end in front of it) and the file size minus that offset; both 0 when no
  // line qualifies or the file cannot be opened.
  int64_t offset = 0;
  int64_t keep = 0;
  // Where the first qualifying line itself starts (offset + 2), 0 if none.
  int64_t lineStart = 0;
  // The last line examined carried a BinkD-style date ("+ 16 Dec ...").
  bool lastDatesWereBinkdStyle = false;
};

// Looks for the first line dated `days` days before `today` or later (0 =
// today) in the file at `path`. Two line styles are read: T-Mail's
// "DD/MM ..." and BinkD's "? DD Mon ...", which the third mailer shares.
// The file's first line is never examined. Writes "Looking for" and
// "Found at" to the self-log at level 3.
DateCutPoint FindCutPointByDate(Diagnostics& diagnostics, const LocalDateTime& today, const std::string& path,
                                int64_t days);

}  // namespace qorva
