#pragma once
// The period a section counts sessions in: "start[-end][,time[-time]]",
// each date either day/month or a number of days back from today.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qorva {

struct ConfigRun;

// "dd/mm hh:mm:ss" from a day, "/" or "." and month, a blank, and a time of
// hours with optional minutes and seconds ("." or ":" between). February is
// checked against the length it has in the year the date belongs to. No
// value when a part is missing or out of range.
std::optional<std::string> NormaliseDateTime(std::string_view text, const LocalDateTime& today);

// Sets the four period texts of the section settings from a period text;
// a bad text ends the run with catalogue entry 120, 121, 122 or 123.
void ParsePeriod(ConfigRun& ctx, std::string_view text);

}  // namespace qorva
