#pragma once
// The template engine: finds a report's template, reads it line by line with
// its section directives, macro definitions and continuations, expands the
// "@" references with the alignment words, and drives the loop every
// template-based report follows.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_file.h"
#include "platform/safe_files.h"
#include "reports/macro_store.h"
#include "reports/reports_state.h"

namespace qorva {

struct ReportRun;

// Path of the template of a report letter ("t", "a", ..., "1" for the cps
// top list): the `templates` directory (relative to the home directory
// unless absolute) + "ST" + letter + ".TPL", resolved without regard to
// the case of the name.
std::string TemplateFileName(const ReportRun& ctx, char letter);

// An open template: a text file read line by line; a line ends at CR LF, LF
// or CR alone, and is cut at 255 bytes however long it is.
class TemplateFile {
 public:
  TemplateFile() = default;
  TemplateFile(const TemplateFile&) = delete;
  TemplateFile& operator=(const TemplateFile&) = delete;

  bool Open(const std::string& path);
  bool AtEnd() const { return !hasNext_; }
  // True when reading stopped on an input/output error.
  bool Failed() const { return lines_.Failed(); }
  int Error() const { return lines_.Error(); }  // DOS error number of a failed open or read
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);

 private:
  // One line is read ahead so that the end of the file is known as soon as
  // its last line has been taken.
  void ReadAhead();
  TextFileReader lines_;
  std::string next_;
  bool hasNext_ = false;
};

// Reads template lines until one output line is found or the file ends, and
// returns it unexpanded; scope.section then tells which section it belongs
// to. Handles "%width ", comments, "\" continuation, directives and macro
// definitions (stored in the scope). At the end of the file the section
// becomes End and the line is empty (so the last line of a file is never
// output).
std::string ReadTemplateLine(MacroScope& scope, TemplateFile& file);

// Replaces every "@name" by its stored value (or the bare name when it is not
// stored) and applies the alignment calls "@left(@name,width)", "@right(...)",
// "@center(...)" and "@centernr(...)". The result is cut at 255 bytes.
// Each line is compiled on its first expansion within a scope (its
// references read once and bound to their slots) and the compiled form is
// used for every later expansion of the same text.
std::string ExpandTemplateLine(MacroScope& scope, std::string_view line);
// The same into `result`, whose room is used again.
void ExpandTemplateLineInto(MacroScope& scope, std::string_view line, std::string& result);
// The same into `room` (kMaxText bytes); returns the expanded length.
std::size_t ExpandTemplateLineTo(MacroScope& scope, std::string_view line, char* room);

// The alignments behind the alignment words. A text longer than the width
// is cut to its first `width` bytes; a shorter one is filled with blanks:
// behind (left), in front (right), half in front and the odd blank behind
// (center), or only the front half, the odd blank included (centernr).
std::string AlignLeft(std::string_view text, int width);
std::string AlignRight(std::string_view text, int width);
std::string AlignCenter(std::string_view text, int width);
std::string AlignCenterNoRight(std::string_view text, int width);

// A report's output file: text lines ended by LF. It is written under an
// unpredictable temporary name, created exclusively beside it, and takes its
// own name at Close, so a report that could not be completed leaves the
// previous file whole and nothing planted under a name is ever written to. A failure to create, write or
// rename it ends the run at once with the DOS-style error number. The text
// of a completed report that the section posts is kept in the reports state
// (writtenReports), where posting takes it from; the text of any other
// report is let go as it is written, so memory stays flat.
class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  void Create(ReportRun& ctx, const std::string& path);
  void WriteLine(std::string_view text);
  void Close();
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Failed(int errorNumber);
  // Hands the lines not yet written to the temporary file.
  void Drain();
  ReportRun* ctx_ = nullptr;
  TemporaryFile file_;
  std::string text_;             // the lines not yet written; every line when kept
  std::size_t written_ = 0;      // bytes of text_ already in the file
  bool keep_ = false;            // the section posts this report
  std::string path_;
};

// One run of a report's template loop, handed to the report's callbacks.
struct TemplateRun {
  ReportRun& ctx;
  MacroScope& macros;
  ReportFile& out;
  std::string dividerLine;  // last "%body.div" line, unexpanded
  int bodyLinesSeen = 0;    // "%body" lines met before the current one

  // Expands a line and writes it as one line of the report.
  void WriteExpanded(std::string_view line);
};

struct TemplateCallbacks {
  // Called once the template is open and the report file created, before
  // the first template line is read (optional).
  std::function<void(TemplateRun&)> start;
  // Called for every line of a "%body" part, unexpanded (optional: without
  // it body lines are dropped).
  std::function<void(TemplateRun&, const std::string& bodyLine)> body;
};

// The loop of every template-based report: opens the template of `letter`
// (a template that cannot be read stops the run with exit code 2), creates
// the report file at `reportPath`, then reads the template to its end:
// "%body.div" lines become the divider line, "%print" lines are expanded and
// written, "%body" lines go to the body callback. Closes both files. The
// template is read and expanded in `macros`, the report's own scope.
void RunTemplate(ReportRun& ctx, MacroScope& macros, char letter, const std::string& reportPath,
                 const TemplateCallbacks& callbacks);

// The failure for a template that cannot be read: "[?] Can't read " + path + ": " + the reason
// on the console, "Can't read " + path in the self-log at level 1, and the
// run ends with exit code 2.
[[noreturn]] void TemplateReadFailure(ReportRun& ctx, const std::string& path, int dosError);

}  // namespace qorva
