/*
 * Lists the configured drives through a report template, one expanded body line per drive with its
 * size, free space and bar. WriteDiskReport turns the setting into letters, queries each drive
 * inside the body callback and shows progress on the console. The file is removed when the report
 * is off, and also after the run if no drive produced a line.
 */
#include "reports/disk_report.h"

#include <cstdio>

#include "reports/report_run.h"
#include "config/section_settings.h"
#include "core/console.h"
#include "core/fixed_texts.h"
#include "core/self_log.h"
#include "core/text.h"
#include "platform/files.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

std::string DiskLetters(std::string_view driveWord) {
  const std::string word = UpperCase(driveWord);
  const std::string all = "CDEFGHIJKLMNOPQRSTUVWXYZ";
  if (word.find('*') != std::string::npos) return all;
  std::string letters;
  // Order and repeats are kept: "d: a c d" gives DCD, and WriteDiskReport then handles D twice.
  for (char c : word) {
    if (c >= 'C' && c <= 'Z') letters += c;
  }
  return letters;
}

int64_t DiskBarLength(int mode, int64_t totalBytes, int64_t freeBytes) {
  if (totalBytes <= 0) return 0;
  // |mode x total - free| x 40 div total, in extended precision so that
  // shares such as 0.3 are not cut one below by a rounding error.
  const long double part = static_cast<long double>(mode) * totalBytes - freeBytes;
  // In mode 0 the part is minus the free bytes, hence the absolute value. With 100 total and 30
  // free, mode 0 gives 12 and mode 1 gives 28.
  return static_cast<int64_t>((part < 0 ? -part : part) * kBarWidth / totalBytes);
}

void WriteDiskReport(ReportRun& ctx, const ReportInputs& in) {
  const SectionSettings& settings = ctx.config.settings;
  const std::string path = ReportFileName(ctx, ReportKind::Disk);
  if (!settings.statistics.disk || settings.disk.empty()) {
    RemoveFile(path);
    return;
  }
  // DiskBarLength multiplies the total by the mode, so any nonzero setting is brought to 1.
  const int mode = settings.diskMode == 0 ? 0 : 1;
  const char barChar = CharsetChar(settings.charset, 8, kDefaultBarChar);
  const std::string letters = DiskLetters(settings.disk);
  bool listed = false;
  MacroScope& macros = in.macros;

  TemplateCallbacks callbacks;
  callbacks.start = [&](TemplateRun&) {
    macros.Store("DiskMode",
                  std::string(1, static_cast<char>(0x10)) + " " + ctx.catalogue.Text(mode == 0 ? 109 : 104) +
                      " " + static_cast<char>(0x11));
    // The carriage return moves back to draw the opening bracket; each letter then lands in the
    // gap, and its backspace lets the next letter or the final check mark overwrite it.
    ctx.diagnostics.Show("  ] " + ctx.catalogue.Text(106) + "\r[");
  };
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    if (run.bodyLinesSeen > 0) return;
    for (char letter : letters) {
      ctx.diagnostics.Show(std::string(1, letter) + "\b");
      const std::string drive = std::string(1, letter) + ":";
      macros.Store("Drive", drive);
      const DriveInfo info = ctx.platform.QueryDrive(letter);
      if (!info.present) {
        ctx.diagnostics.Note(2, ctx.catalogue.Text(kTextDrive) + " " + drive + " " + ctx.catalogue.Text(kTextNotReady));
      }
      if (!info.present || info.totalBytes <= 0) continue;
      macros.Store("Label", info.label);
      // Shares are of the space in use plus the space available to users,
      // as df gives them: the blocks kept for root count in neither.
      const int64_t free = info.freeBytes < 0 ? 0 : info.freeBytes;
      // With size 100, 60 used and 35 available the base is 95, so mode 1 draws 25 characters
      // while Space still shows 100. A negative used count falls back to the full size.
      const int64_t base = info.usedBytes >= 0 ? info.usedBytes + free : info.totalBytes;
      macros.Store("Bar", BarText(DiskBarLength(mode, base, free), barChar));
      macros.Store("Space", SizeText(ctx.run, info.totalBytes, 0));
      macros.Store("Free", SizeText(ctx.run, info.freeBytes < 0 ? 0 : info.freeBytes, 0));
      run.WriteExpanded(bodyLine);
      listed = true;
    }
  };
  RunTemplate(ctx, macros, 'd', path, callbacks);
  ctx.diagnostics.ShowLine(std::string(1, kCheckMark));
  if (!listed) RemoveFile(path);
}

}  // namespace qorva
