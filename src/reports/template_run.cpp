// The loop by which a report drives its template, and the report file it
// writes.
#include <cerrno>

#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/run_context.h"
#include "core/self_log.h"
#include "platform/files.h"
#include "reports/template_engine.h"

namespace qorva {

namespace {
constexpr std::size_t kReportBufferSize = 1 << 16;
}  // namespace

// The report is written under a temporary name and renamed into place when
// it is complete, so that a report cut short by a failure never replaces
// the previous one.
ReportFile::~ReportFile() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  std::remove(TemporaryPath().c_str());
}

std::string ReportFile::TemporaryPath() const { return path_ + ".tmp"; }

void ReportFile::Create(RunContext& ctx, const std::string& path) {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(TemporaryPath().c_str());
  }
  ctx_ = &ctx;
  path_ = path;
  file_ = std::fopen(TemporaryPath().c_str(), "wb");
  if (file_ == nullptr) Failed(DosErrorFromErrno(errno));
  // A report of a large log runs to megabytes: write it in large pieces.
  // (The C library takes the size only with a buffer of the caller's.)
  buffer_.resize(kReportBufferSize);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

void ReportFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF) {
    Failed(DosErrorFromErrno(errno));
  }
}

void ReportFile::Close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool written = std::fflush(file) == 0;
  const int flushError = errno;
  if (std::fclose(file) != 0 || !written) {
    std::remove(TemporaryPath().c_str());
    Failed(DosErrorFromErrno(written ? errno : flushError));
  }
  if (std::rename(TemporaryPath().c_str(), path_.c_str()) != 0) {
    const int renameError = errno;
    std::remove(TemporaryPath().c_str());
    Failed(DosErrorFromErrno(renameError));
  }
}

// A report file that cannot be written ends the run at once with the error
// number; the line says which file it was.
void ReportFile::Failed(int errorNumber) {
  if (errorNumber == 0) errorNumber = kDosAccessDenied;
  if (ctx_ != nullptr) {
    const MessageCatalogue& cat = ctx_->catalogue;
    const std::string text = cat.Text(kTextCannotWrite) + " " + path_ + " (" + cat.Text(kTextError) + " " +
                             std::to_string(errorNumber) + ")";
    ctx_->console.WriteLine("[?] " + text);
    SelfLogWrite(*ctx_, 1, text);
  }
  throw FatalExit{errorNumber};
}

void TemplateRun::WriteExpanded(std::string_view line) {
  ExpandTemplateLineInto(ctx, line, expanded);
  out.WriteLine(expanded);
}

void TemplateReadFailure(RunContext& ctx, const std::string& path) {
  const std::string text = ctx.catalogue.Text(kTextCannotRead) + " " + path;
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 1, text);
  throw FatalExit{2};
}

void RunTemplate(RunContext& ctx, char letter, const std::string& reportPath,
                 const TemplateCallbacks& callbacks) {
  const std::string templatePath = TemplateFileName(ctx, letter);
  TemplateFile templateFile;
  if (!templateFile.Open(templatePath)) TemplateReadFailure(ctx, templatePath);
  ReportFile out;
  out.Create(ctx, reportPath);

  TemplateRun run{ctx, out, std::string(), 0, std::string()};
  ctx.reports.section = TemplateSection::None;
  ForgetCompiledLines(ctx);
  if (callbacks.start) callbacks.start(run);
  while (ctx.reports.section != TemplateSection::End) {
    std::string line = ReadTemplateLine(ctx, templateFile);
    switch (ctx.reports.section) {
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
  if (templateFile.Failed()) TemplateReadFailure(ctx, templatePath);
  out.Close();
}

}  // namespace qorva
