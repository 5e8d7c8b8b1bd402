/*
 * Writes transfer speeds through a report template, either as a bar chart or as four top lists
 * side by side. WriteCpsReport obtains the path and picks the writer; a writer with no entries
 * removes the file, otherwise it hands callbacks to RunTemplate. The callbacks store one row's
 * variables in the shared macro store, expand the body line, then overwrite them for the next row.
 * The chart must be ordered before it is scaled, because scaling replaces missing minimums with 0.
 */
#include "reports/cps_report.h"

#include <algorithm>
#include <cstdio>

#include "reports/report_run.h"
#include "config/address.h"
#include "config/section_settings.h"
#include "core/text.h"
#include "platform/files.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

// Any mode other than 1 or 2 means the average. Order, scale and bars all read the speed through
// here, so they agree on which one is drawn.
uint32_t ChartSpeed(const CpsTableEntry& entry, int mode) {
  switch (mode) {
    case 1:
      return entry.max;
    case 2:
      return entry.min;
    default:
      return entry.avg;
  }
}

void OrderCpsChart(std::vector<CpsTableEntry>& entries, const CpsOptions& options) {
  if (!options.addr) {
    std::stable_sort(entries.begin(), entries.end(), [&](const CpsTableEntry& a, const CpsTableEntry& b) {
      return ChartSpeed(a, options.mode) > ChartSpeed(b, options.mode);
    });
  }
  if (options.reverse) std::reverse(entries.begin(), entries.end());
}

CpsScale ScaleCpsChart(std::vector<CpsTableEntry>& entries, int mode) {
  CpsScale scale;
  if (entries.empty()) return scale;
  // A lowest speed without a value weighs in the average as 65535, the
  // mark it had while speeds were 16-bit, so charts keep their scale.
  uint64_t sum = 0;
  for (const CpsTableEntry& entry : entries) {
    const uint32_t speed = ChartSpeed(entry, mode);
    sum += speed == kNoSpeed ? 65535 : speed;
  }
  // An entry at twice the average or more does not set the scale. Speeds 1000, 1200 and 9000
  // average 3733, so the limit is 7466 and top becomes 1200; the bar for 9000 is later cut by
  // BarText.
  const uint64_t twiceAverage = sum / entries.size() * 2;
  for (CpsTableEntry& entry : entries) {
    // This has to wait for the second pass: the sum above needs the marker to count 65535.
    if (entry.min == kNoSpeed) entry.min = 0;
    const uint32_t speed = ChartSpeed(entry, mode);
    if (speed > scale.top && speed < twiceAverage) scale.top = speed;
  }
  // Gives a multiple of 50 near a quarter of top: 1200 gives 1200 / 200 * 50 = 300, and 1350 gives
  // 1400 / 200 * 50 = 350. As top starts at 250, the step is at least 50.
  scale.step = (scale.top % 100 + scale.top) / 200 * 50;
  return scale;
}

std::string CpsScaleText(const CpsScale& scale) {
  std::string text;
  for (uint32_t mark = 1; mark <= 4; ++mark) text += AlignRight(ShortNumberText(scale.step * mark), 10);
  return text;
}

int64_t CpsBarLength(uint32_t speed, const CpsScale& scale) {
  // Widened before the multiplication so that large speeds do not overflow 32 bits. With step 300,
  // speed 1200 gives 40, a full bar, and 9000 gives 300, which BarText cuts.
  return static_cast<int64_t>(speed) * 10 / (scale.step == 0 ? 1 : scale.step);
}

namespace {

// The address of a cps table or top list entry as the reports show it,
// with aliases.
template <typename Entry>
std::string EntryAddressText(const ReportRun& ctx, const Entry& entry) {
  return AddressText(ctx, FtnAddress{entry.zone, entry.net, entry.node, entry.point}, false, true);
}

void WriteCpsChart(ReportRun& ctx, const ReportInputs& in, const std::string& path) {
  MacroScope& macros = in.macros;
  const SectionSettings& settings = ctx.config.settings;
  // The chart is sorted and scaled in a copy: the table stays as the
  // metrics pass built it.
  std::vector<CpsTableEntry> entries = in.metrics.cpsTable;
  if (entries.empty()) {
    RemoveFile(path);
    return;
  }
  const int mode = settings.cps.mode;
  const char barChar = CharsetChar(settings.charset, 7, kDefaultBarChar);
  // Indexed by mode; other modes use index 0, the average, as ChartSpeed does.
  static constexpr int kModeNames[] = {103, 101, 102};

  TemplateCallbacks callbacks;
  CpsScale scale;
  callbacks.start = [&](TemplateRun&) {
    OrderCpsChart(entries, settings.cps);
    scale = ScaleCpsChart(entries, mode);
    macros.Store(
        "CPSMode",
        ctx.catalogue.Text(kModeNames[mode >= 0 && mode <= 2 ? mode : 0]) + " " + ctx.catalogue.Text(100));
    macros.Store("Scale", CpsScaleText(scale));
  };
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    // The whole table goes out at the first body line; without this check a further body line
    // would write it again.
    if (run.bodyLinesSeen > 0) return;
    int64_t number = 0;
    for (const CpsTableEntry& entry : entries) {
      macros.Store("Num", LineNumberText(++number));
      macros.Store("Address", EntryAddressText(ctx, entry));
      macros.Store("Bar", BarText(CpsBarLength(ChartSpeed(entry, mode), scale), barChar));
      macros.Store("MinCPS", CpsText(entry.min));
      macros.Store("MaxCPS", CpsText(entry.max));
      macros.Store("AvgCPS", CpsText(entry.avg));
      run.WriteExpanded(bodyLine);
    }
  };
  RunTemplate(ctx, macros, 'c', path, callbacks);
}

// One of the four top lists with the names of its template variables.
struct TopColumn {
  const TopList& list;
  const char* numberName;
  const char* addressName;
  const char* speedName;
};

void WriteCpsTop(ReportRun& ctx, const ReportInputs& in, const std::string& path) {
  MacroScope& macros = in.macros;
  const SectionMetrics& metrics = in.metrics;
  const TopColumn columns[] = {
      {metrics.topMax, "MaxNum", "MaxAddress", "MaxCPS"},
      {metrics.topMin, "MinNum", "MinAddress", "MinCPS"},
      {metrics.topAvgMax, "AMaxNum", "AMaxAddress", "AMaxCPS"},
      {metrics.topAvgMin, "AMinNum", "AMinAddress", "AMinCPS"},
  };
  bool anyEntry = false;
  for (const TopColumn& column : columns) anyEntry = anyEntry || column.list.count > 0;
  if (!anyEntry) {
    RemoveFile(path);
    return;
  }

  TemplateCallbacks callbacks;
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    for (int row = 1; row <= 10; ++row) {
      for (const TopColumn& column : columns) macros.Store(column.numberName, LineNumberText(row));
      for (const TopColumn& column : columns) {
        if (row <= column.list.count) {
          const TopListEntry& entry = column.list.entries[static_cast<std::size_t>(row - 1)];
          macros.Store(column.addressName, EntryAddressText(ctx, entry));
          macros.Store(column.speedName, CpsText(entry.speed));
        } else {
          // The address and speed keep the previous row's values; only the
          // number is emptied, so a divider line can test for the row.
          macros.Store(column.numberName, "");
        }
      }
      // The divider line is expanded only as a condition and is not written: the row appears when
      // the result is not empty, so the template decides how short lists end.
      if (!ExpandTemplateLine(macros, run.dividerLine).empty()) run.WriteExpanded(bodyLine);
    }
  };
  RunTemplate(ctx, macros, '1', path, callbacks);
}

}  // namespace

void WriteCpsReport(ReportRun& ctx, const ReportInputs& in) {
  if (!ctx.config.settings.statistics.total) return;
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Cps);
  if (!path) return;
  if (ctx.config.settings.cps.top) {
    WriteCpsTop(ctx, in, *path);
  } else {
    WriteCpsChart(ctx, in, *path);
  }
}

}  // namespace qorva
