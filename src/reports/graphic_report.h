#pragma once
// The graphic report: line use over the hours of the day as a text picture
// in the box-drawing characters of code page 866, with a legend of the time
// per kind of use. Its layout is fixed; it uses no template.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorva {

struct ReportRun;
struct MessageCatalogue;

inline constexpr int kGraphicKinds = 6;
inline constexpr int kGraphicLegendLines = 8;
inline constexpr int kGraphicLabelWidth = 10;

// Legend labels and the fill character of each kind of line use.
struct GraphicLabels {
  std::array<std::string, kGraphicLegendLines> labels;  // 10 characters each
  std::array<char, kGraphicKinds> fill{};               // fill[kind - 1]
};

// Labels from catalogue entries 81 to 88; the first characters of the
// labels of legend lines 2 to 7 are the fill characters of their kinds, and
// the k-th `charset` character replaces the one of legend line k + 1.
GraphicLabels MakeGraphicLabels(const MessageCatalogue& catalogue, const std::string& charset);

// Everything the picture shows, already gathered from the run.
struct GraphicInput {
  bool wide = false;   // 72 slots of 20 minutes and 20 rows, legend below
  bool space = false;  // empty cells are blanks instead of middle dots
  // Seconds per slot and kind (slot 0 at midnight), 24 x 2 or 24 x 3 slots.
  std::vector<std::array<uint32_t, kGraphicKinds>> slots;
  // Seconds per kind.
  std::array<uint32_t, kGraphicKinds> kindTotals{};
  // Seconds at least one session was on line; -1: the sum of the kinds.
  int64_t busy = -1;
  // Most sessions on line at once, shown under the chart with its label
  // when it is above 0.
  int64_t mostAtOnce = 0;
  std::string mostAtOnceLabel;
  // Period length, times the sections shown in multiline mode.
  int64_t periodSeconds = 0;
  // Days the slots were summed over.
  int64_t days = 1;
  // Hour the period starts: the first column.
  int startHour = 0;
  GraphicLabels labels;
  std::string title;        // catalogue entry 89 and the multiline suffix
  std::string firstPeriod;  // the period texts
  std::string lastPeriod;
  std::string version;      // value of the variable Version
};

// Days the picture averages over: the period in days plus 0.3, rounded half
// away from zero, at least 1.
int64_t GraphicDayCount(int64_t periodSeconds);

// The lines of the picture, without line ends.
std::vector<std::string> DrawGraphic(const GraphicInput& input);

}  // namespace qorva
