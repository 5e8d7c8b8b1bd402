#include "reports/graphic_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reports/report_run.h"
#include "config/section_settings.h"
#include "core/catalogue.h"
#include "core/text.h"
#include "reports/chart_text.h"
#include "reports/line_use.h"
#include "reports/macro_store.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {
namespace {

// Code page 866 drawing characters.
constexpr char kEmptyDot = static_cast<char>(0xFA);
constexpr char kVertical = static_cast<char>(0xB3);           // │
constexpr char kAxisTee = static_cast<char>(0xB4);            // ┤
constexpr char kAxisCross = static_cast<char>(0xC5);          // ┼
constexpr char kHorizontal = static_cast<char>(0xC4);         // ─
constexpr char kTick = static_cast<char>(0xC2);               // ┬
constexpr char kDoubleTopLeft = static_cast<char>(0xC9);      // ╔
constexpr char kDoubleTopRight = static_cast<char>(0xBB);     // ╗
constexpr char kDoubleBottomLeft = static_cast<char>(0xC8);   // ╚
constexpr char kDoubleBottomRight = static_cast<char>(0xBC);  // ╝
constexpr char kDoubleHorizontal = static_cast<char>(0xCD);   // ═
constexpr char kDoubleVertical = static_cast<char>(0xBA);     // ║
constexpr char kDoubleLeftTee = static_cast<char>(0xCC);      // ╠
constexpr char kDoubleRightTee = static_cast<char>(0xB9);     // ╣
constexpr char kDoubleTopTee = static_cast<char>(0xCB);       // ╦
constexpr char kDoubleBottomTee = static_cast<char>(0xCA);    // ╩
constexpr char kDoubleCross = static_cast<char>(0xCE);        // ╬
constexpr char kSingleTopTee = static_cast<char>(0xD1);       // ╤
constexpr char kSingleBottomTee = static_cast<char>(0xCF);    // ╧
constexpr char kSingleCross = static_cast<char>(0xD8);        // ╪
constexpr char kRightTriangle = static_cast<char>(0x10);
constexpr char kLeftTriangle = static_cast<char>(0x11);

// Catalogue entries of the word after the count of sections: one, a few,
// many.
constexpr int kSectionWords = 95;

// Catalogue entry of the label of the most sessions at once.
constexpr int kMostAtOnceText = 94;

// Legend line that names each kind of line use (kind 1 to 6).
constexpr std::array<int, kGraphicKinds> kLegendLineOfKind = {4, 3, 2, 5, 6, 7};

std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// The time of a legend total together with its share of the period.
struct LegendValue {
  std::string duration;  // DurationText of the total
  std::string share;     // "(" and the percentage, right-aligned in 5
};

LegendValue MakeLegendValue(int64_t total, int64_t periodSeconds) {
  const int64_t divisor = periodSeconds == 0 ? 1 : periodSeconds;
  LegendValue value;
  value.duration = DurationText(total);
  // Never above 100: a total is a time within the period.
  value.share = AlignRight("(" + IntToText(std::min<int64_t>(total * 100 / divisor, 100)), 5);
  return value;
}

// A legend duration in its 12-character column: right-aligned, so the usual
// 11-character text gets one blank in front. A day count of four digits or
// more first gives up the blank before the hour, then the text is cut, so
// the legend box always keeps its shape.
std::string LegendDuration(const std::string& duration) {
  std::string text = duration;
  if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
  if (text.size() > 12) {
    const std::size_t slash = text.find("/ ");
    if (slash != std::string::npos) text.erase(slash + 1, 1);
  }
  return Cut(text, 12);
}

// The legend piece behind chart row r in normal mode (r from 16 to 1).
std::string NormalLegendPiece(int row, const GraphicInput& input,
                              const std::array<int64_t, kGraphicLegendLines>& totals) {
  const auto& labels = input.labels.labels;
  if (row == 16) {
    return std::string(" ") + kDoubleTopLeft + Repeat(kDoubleHorizontal, 4) + "[" + labels[0] + "]" +
           Repeat(kDoubleHorizontal, 4) + kDoubleTopRight;
  }
  if (row % 2 == 0) {
    return std::string(" ") + kDoubleLeftTee + Repeat(kDoubleHorizontal, 4) + "[" +
           labels[static_cast<std::size_t>(8 - row / 2)] + "]" + Repeat(kDoubleHorizontal, 4) +
           kDoubleRightTee;
  }
  const LegendValue value =
      MakeLegendValue(totals[static_cast<std::size_t>(7 - row / 2)], input.periodSeconds);
  return std::string(" ") + kDoubleVertical + LegendDuration(value.duration) + value.share + "%) " +
         kDoubleVertical;
}

// A horizontal rule of the wide legend box.
std::string WideRule(char left, char singleJoint, char doubleJoint, char right) {
  return std::string(1, left) + Repeat(kDoubleHorizontal, 12) + singleJoint + Repeat(kDoubleHorizontal, 20) +
         doubleJoint + Repeat(kDoubleHorizontal, 12) + singleJoint + Repeat(kDoubleHorizontal, 20) + right;
}

std::string WideLegendCell(const std::string& label, int64_t total, int64_t periodSeconds) {
  const LegendValue value = MakeLegendValue(total, periodSeconds);
  return label + " " + kVertical + LegendDuration(value.duration) + value.share + "%) " + kDoubleVertical;
}

}  // namespace

GraphicLabels MakeGraphicLabels(const MessageCatalogue& catalogue, const std::string& charset) {
  GraphicLabels result;
  for (int i = 0; i < kGraphicLegendLines; ++i) {
    const std::string& text = catalogue.Text(81 + i);
    result.labels[static_cast<std::size_t>(i)] =
        i < 2 ? AlignCenter(text, kGraphicLabelWidth) : AlignLeft(text, kGraphicLabelWidth);
  }
  for (std::size_t k = 1; k <= kGraphicKinds; ++k) {
    std::string& label = result.labels[k + 1];
    label[0] = CharsetChar(charset, k, label[0]);
  }
  for (std::size_t kind = 0; kind < kGraphicKinds; ++kind) {
    result.fill[kind] = result.labels[static_cast<std::size_t>(kLegendLineOfKind[kind])][0];
  }
  return result;
}

int64_t GraphicDayCount(int64_t periodSeconds) {
  const double days = std::round(static_cast<double>(periodSeconds) / 86400.0 + 0.3);
  return days < 1.0 ? 1 : static_cast<int64_t>(days);
}

std::vector<std::string> DrawGraphic(const GraphicInput& input) {
  const int mode = input.wide ? 3 : 2;
  const int slots = 24 * mode;
  const int height = input.wide ? 20 : 16;
  const int width = slots + 6;
  const char emptyCell = input.space ? ' ' : kEmptyDot;
  const int64_t days = input.days < 1 ? 1 : input.days;

  // Legend totals: the period, the busy time, then the kinds by legend line.
  std::array<int64_t, kGraphicLegendLines> totals{};
  totals[0] = input.periodSeconds;
  for (std::size_t kind = 0; kind < kGraphicKinds; ++kind) {
    totals[1] += input.kindTotals[kind];
    totals[static_cast<std::size_t>(kLegendLineOfKind[kind])] = input.kindTotals[kind];
  }
  if (input.busy >= 0) totals[1] = input.busy;

  // Columns start at the hour the period starts.
  const int startHour = ((input.startHour % 24) + 24) % 24;
  std::vector<std::array<uint32_t, kGraphicKinds>> columns(static_cast<std::size_t>(slots));
  for (int j = 0; j < slots; ++j) {
    const auto slot = static_cast<std::size_t>((j + startHour * mode) % slots);
    if (slot < input.slots.size()) columns[static_cast<std::size_t>(j)] = input.slots[slot];
  }

  std::vector<std::string> lines;
  lines.push_back(AlignCenterNoRight(std::string(1, kRightTriangle) + " " + input.title + " " + kLeftTriangle,
                                     width + 8));
  lines.push_back(AlignCenterNoRight(PeriodRangeText(input.firstPeriod, input.lastPeriod), width + 8));
  lines.emplace_back();

  const double scale = static_cast<double>(height) * mode / (static_cast<double>(days) * 3600.0);
  for (int row = height; row >= 1; --row) {
    std::string chart =
        row % 4 == 0 ? IntToText(row * 100 / height) + "% " + kAxisTee : std::string(1, kVertical);
    for (const auto& column : columns) {
      char cell = emptyCell;
      double running = 0;
      for (std::size_t kind = 0; kind < kGraphicKinds; ++kind) {
        running += column[kind];
        if (row <= running * scale) {
          cell = input.labels.fill[kind];
          break;
        }
      }
      chart += cell;
    }
    std::string line = AlignRight(chart, width);
    if (!input.wide) line += NormalLegendPiece(row, input, totals);
    lines.push_back(line);
  }

  std::string axis = std::string("0% ") + kAxisCross;
  for (int hour = 0; hour < 24; ++hour) axis += Repeat(kHorizontal, mode - 1) + kTick;
  axis = AlignRight(axis, width);
  if (!input.wide) {
    axis += std::string(" ") + kDoubleBottomLeft + Repeat(kDoubleHorizontal, 20) + kDoubleBottomRight;
  }
  lines.push_back(axis);

  // Hour labels under the ticks; a two-digit hour that would touch the
  // number before it is left out.
  std::string hours = " ";
  for (int i = 0; i < 24; ++i) {
    const int hour = (startHour + i + 1) % 24;
    hours += Repeat(' ', hour >= 10 ? mode - 2 : mode - 1);
    hours += hours.back() == ' ' ? IntToText(hour) : std::string("  ");
  }
  lines.push_back(AlignRight(hours, width));

  if (input.wide) {
    lines.emplace_back();
    const auto& labels = input.labels.labels;
    lines.push_back(
        AlignRight(WideRule(kDoubleTopLeft, kSingleTopTee, kDoubleTopTee, kDoubleTopRight), width));
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0) {
        lines.push_back(
            AlignRight(WideRule(kDoubleLeftTee, kSingleCross, kDoubleCross, kDoubleRightTee), width));
      }
      const std::string row = std::string(1, kDoubleVertical) + " " +
                              WideLegendCell(labels[k], totals[k], input.periodSeconds) + " " +
                              WideLegendCell(labels[k + 4], totals[k + 4], input.periodSeconds);
      lines.push_back(AlignRight(row, width));
    }
    lines.push_back(AlignRight(
        WideRule(kDoubleBottomLeft, kSingleBottomTee, kDoubleBottomTee, kDoubleBottomRight), width));
  }

  if (input.mostAtOnce > 0) lines.push_back(" " + input.mostAtOnceLabel + ": " + IntToText(input.mostAtOnce));
  lines.push_back(AlignRight(input.version, input.wide ? 78 : 77));
  return lines;
}

namespace {

// Sections the combined picture of multiline mode stands for: the sections
// run minus those whose `graphic` says skip; when that leaves none, one
// fewer is taken as skipped.
int64_t CombinedSections(const RunState& run) {
  int64_t sections = run.sectionsProcessed - run.emptyLogs;
  if (sections <= 0) sections = run.sectionsProcessed - run.emptyLogs + 1;
  return sections < 1 ? 1 : sections;
}

std::string GraphicTitle(const ReportRun& ctx, bool combined, int64_t sections) {
  std::string title = ctx.catalogue.Text(89);
  if (!combined) return title;
  // The word agrees with the number (entries 95 to 97); a language file
  // without them has the one word of entry 90.
  const std::string word = ctx.catalogue.Text(kSectionWords + 2).empty() ? ctx.catalogue.Text(90)
                                                                          : CountWord(ctx.catalogue, sections, kSectionWords);
  return title + " (" + IntToText(sections) + " " + word + ")";
}

}  // namespace

void WriteGraphicReport(ReportRun& ctx, const ReportInputs& in) {
  const SectionSettings& settings = ctx.config.settings;
  if (!settings.statistics.total) return;
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Graphic);
  if (!path) return;

  const SectionMetrics& metrics = in.metrics;
  GraphicInput input;
  input.wide = settings.graphic.wide;
  input.space = settings.graphic.space;
  input.labels = MakeGraphicLabels(ctx.catalogue, settings.charset);

  const LineUseTable& table = metrics.lineUse;
  const int slots = input.wide ? 72 : 48;
  input.slots.resize(static_cast<std::size_t>(slots));
  if (table.Slots() == slots) {
    for (int slot = 0; slot < slots; ++slot) {
      input.slots[static_cast<std::size_t>(slot)] = table.seconds[static_cast<std::size_t>(slot)];
    }
  }
  input.kindTotals = table.totals;
  input.busy = table.busy;
  input.mostAtOnce = table.mostAtOnce;
  input.mostAtOnceLabel = ctx.catalogue.Text(kMostAtOnceText);

  const bool combined = settings.multiline && ctx.run.sectionsProcessed > 1;
  const int64_t sections = combined ? CombinedSections(ctx.run) : 1;
  input.periodSeconds = static_cast<int64_t>(metrics.periodLength) * sections;
  input.days = GraphicDayCount(metrics.periodLength) * sections;
  const int32_t startHour = StrToInt(settings.periodStartTime.substr(0, 2));
  input.startHour = startHour < 0 ? 0 : startHour;
  input.title = GraphicTitle(ctx, combined, sections);
  input.firstPeriod = metrics.firstPeriodText;
  input.lastPeriod = metrics.lastPeriodText;
  // The version line shows the variable Version as a template would.
  input.version = in.macros.Lookup("Version").value_or("Version");

  ReportFile out;
  out.Create(ctx, *path);
  for (const std::string& line : DrawGraphic(input)) out.WriteLine(line);
  out.Close();
}

}  // namespace qorva
