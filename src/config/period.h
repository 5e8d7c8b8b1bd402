#pragma once
// The period a section counts sessions in: "start[-end][,time[-time]]",
// each date either day/month or a number of days back from today. A period
// is evaluated once into an absolute interval of days and a clock window
// (PeriodKeys in logs/log_scan.h) that every reader of sessions tests.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qorva {

struct ConfigRun;
struct SectionSettings;

// "dd/mm hh:mm:ss" from a day, "/" or "." and month, a blank, and a time of
// hours with optional minutes and seconds ("." or ":" between). February is
// checked against the length it has in the year the date belongs to. No
// value when a part is missing or out of range.
std::optional<std::string> NormaliseDateTime(std::string_view text, const LocalDateTime& today);

// Sets the four period texts of the section settings from a period text
// (`origin` says where it stands: "period " or "-p"); a day count also sets
// the absolute days. A bad text ends the run with catalogue entry 120, 121,
// 122 or 123, the value, the text and what would be right.
void ParsePeriod(ConfigRun& ctx, std::string_view text, std::string_view origin);

// Sets `periodStart` and `periodEnd` of the settings: the first day at the
// start time and the last day at the end time, in absolute time. Day counts
// keep the days ParsePeriod gave them. A date gets its year from the date
// clock's rule (the latest not after today); the end date is the first one
// on or after the start date, so that a period across New Year covers both
// years. Dates that name every day of the year (01/01-31/12, the default)
// mean the year up to today: the days a log's year-less lines can fall on.
void EvaluatePeriod(SectionSettings& settings, const LocalDateTime& today);

}  // namespace qorva
