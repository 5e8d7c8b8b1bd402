// The loop by which a report drives its template, and the report file it
// writes.
#include "reports/report_run.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/run_stop.h"
#include "core/self_log.h"
#include "core/text.h"
#include "platform/files.h"
#include "reports/report_frame.h"
#include "reports/template_engine.h"

namespace qorva {

namespace {
// Report lines are collected up to this size before they are written, so a
// report of any length costs a write per megabyte.
constexpr std::size_t kReportBuffer = 1024 * 1024;
}  // namespace

// The temporary file goes away with the object unless it was renamed into
// place (TemporaryFile).
ReportFile::~ReportFile() = default;

void ReportFile::Create(ReportRun& ctx, const std::string& path) {
  file_.Discard();
  text_.clear();
  written_ = 0;
  ctx_ = &ctx;
  path_ = path;
  // Whatever was kept under this name before is not this report.
  ctx.writtenReports.erase(path);
  keep_ = false;
  for (const PostingEntry& entry : ctx.config.settings.postingList)
    if (entry.kind != 0 && ReportFileName(ctx, static_cast<ReportKind>(entry.kind)) == path) keep_ = true;
  const int err = file_.CreateFor(path);
  if (err != 0) Failed(err);
}

void ReportFile::WriteLine(std::string_view text) {
  if (!file_.open()) return;
  // A stop signal ends the run between two lines; the report in hand is
  // then dropped and the previous one stays.
  ctx_->diagnostics.Poll();
  text_.append(text);
  text_ += '\n';
  if (text_.size() - written_ >= kReportBuffer) Drain();
}

void ReportFile::Drain() {
  const int err = file_.Write(std::string_view(text_).substr(written_));
  written_ = text_.size();
  if (err != 0) {
    file_.Discard();
    Failed(err);
  }
  if (!keep_) {
    text_.clear();
    written_ = 0;
  }
}

void ReportFile::Close() {
  if (!file_.open()) return;
  Drain();
  const int err = file_.Commit(path_);
  if (err != 0) Failed(err);
  if (keep_) ctx_->writtenReports[path_] = std::move(text_);
  text_.clear();
  written_ = 0;
}

// A report file that cannot be written ends the run at once with the error
// number; the line says which file it was and why.
void ReportFile::Failed(int errorNumber) {
  if (errorNumber == 0) errorNumber = kDosAccessDenied;
  if (ctx_ != nullptr) {
    const MessageCatalogue& cat = ctx_->catalogue;
    const std::string text = cat.Text(kTextCannotWrite) + " " + path_ + ": " + ErrorReason(errorNumber) + " (" +
                             cat.Text(kTextError) + " " + std::to_string(errorNumber) + ")";
    ctx_->diagnostics.ShowLine("[?] " + text);
    ctx_->diagnostics.Note(1, text);
  }
  throw FatalExit{errorNumber};
}

void TemplateRun::WriteExpanded(std::string_view line) {
  char room[kMaxText];
  out.WriteLine(std::string_view(room, ExpandTemplateLineTo(macros, line, room)));
}

void TemplateReadFailure(ReportRun& ctx, const std::string& path, int dosError) {
  const std::string text = ctx.catalogue.Text(kTextCannotRead) + " " + path + ": " + ErrorReason(dosError);
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(1, text);
  throw FatalExit{2};
}

void RunTemplate(ReportRun& ctx, MacroScope& macros, char letter, const std::string& reportPath,
                 const TemplateCallbacks& callbacks) {
  const std::string templatePath = TemplateFileName(ctx, letter);
  TemplateFile templateFile;
  if (!templateFile.Open(templatePath)) TemplateReadFailure(ctx, templatePath, templateFile.Error());
  ReportFile out;
  out.Create(ctx, reportPath);

  TemplateRun run{ctx, macros, out, std::string(), 0};
  macros.section = TemplateSection::None;
  if (callbacks.start) callbacks.start(run);
  while (macros.section != TemplateSection::End) {
    std::string line = ReadTemplateLine(macros, templateFile);
    switch (macros.section) {
      case TemplateSection::BodyDiv:
        run.dividerLine = std::move(line);
        break;
      case TemplateSection::Body:
        if (callbacks.body) callbacks.body(run, line);
        ++run.bodyLinesSeen;
        break;
      case TemplateSection::Print:
        run.WriteExpanded(line);
        break;
      case TemplateSection::None:
      case TemplateSection::End:
        break;
    }
  }
  if (templateFile.Failed()) TemplateReadFailure(ctx, templatePath, templateFile.Error());
  out.Close();
}

}  // namespace qorva
