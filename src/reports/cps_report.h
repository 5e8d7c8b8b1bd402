#pragma once
// The cps report: transfer speeds of the remote systems of the period,
// either as a chart with one bar per system or as four top-ten tables side
// by side, from the cps table and the top lists of the section's metrics.
#include <cstdint>
#include <string>
#include <vector>

#include "reports/section_metrics.h"

namespace qorva {

struct CpsOptions;

// The speed the chart sorts by and draws: 0 average, 1 maximum, 2 minimum.
uint32_t ChartSpeed(const CpsTableEntry& entry, int mode);

// Puts the chart in its order: descending speed with equal speeds in table
// order; `reverse` turns the whole order round; `addr` keeps the table order
// (reversed with `reverse`).
void OrderCpsChart(std::vector<CpsTableEntry>& entries, const CpsOptions& options);

struct CpsScale {
  uint32_t top = 250;  // the speed the scale follows; never below 250
  uint32_t step = 50;  // speed of one scale mark (a quarter of the bar)
};

// The chart's scale: it follows the fastest system that is not more than
// twice as fast as the average, and is never below 250. Minimums without a
// value (kNoSpeed) are set to 0 here, after they took part in the order and
// (as 65535) in the average.
CpsScale ScaleCpsChart(std::vector<CpsTableEntry>& entries, int mode);

// The four scale marks step, 2 step, 3 step, 4 step in the short number
// form, each right-aligned in 10 characters.
std::string CpsScaleText(const CpsScale& scale);

// Length of an entry's bar: speed x 10 div step.
int64_t CpsBarLength(uint32_t speed, const CpsScale& scale);

}  // namespace qorva
