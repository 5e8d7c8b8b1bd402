// Reading a template: its file name, its lines and the reader rules.
#include "core/home_files.h"
#include "core/text.h"
#include "platform/files.h"
#include "reports/macro_store.h"
#include "reports/template_engine.h"

namespace qorva {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "%width " line: the word after it, or 78 when that is no width.
void SetTemplateWidth(MacroScope& scope, std::string_view line) {
  std::size_t pos = 7;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const int32_t width = StrToInt(line.substr(pos, end - pos));
  scope.templateWidth =
      width >= 1 && width <= kMaxTemplateWidth ? width : kDefaultTemplateWidth;
}

// "%name value": stores the value as written; a name with no value stores
// nothing.
void DefineMacro(MacroScope& scope, std::string_view line) {
  std::size_t pos = 1;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  if (end >= line.size()) return;
  scope.Store(line.substr(pos, end - pos), line.substr(end + 1));
}

// Section directives, tested in this order on the lower-cased line.
bool ApplyDirective(MacroScope& scope, std::string_view lower) {
  struct Directive {
    std::string_view prefix;
    TemplateSection section;
  };
  static constexpr Directive kDirectives[] = {
      {"%print", TemplateSection::Print},
      {"%body.div", TemplateSection::BodyDiv},
      {"%body", TemplateSection::Body},
      {"%end", TemplateSection::End},
  };
  for (const Directive& directive : kDirectives) {
    if (lower.starts_with(directive.prefix)) {
      scope.section = directive.section;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string TemplateFileName(const ReportRun& ctx, char letter) {
  // Without a `templates` directory, or with a relative one, the template
  // is taken from the home directory, else from beside the program.
  std::string directory = WithTrailingSlash(SlashPath(ctx.config.settings.templates));
  std::string name = "ST";
  name += UpperChar(letter);
  name += ".TPL";
  if (directory.empty() || directory.front() != '/') return FindHomeFile(ctx.run, directory + name);
  return ResolveCaseInsensitive(directory + name);
}

void TemplateFile::ReadAhead() {
  hasNext_ = lines_.ReadLine(next_);
  CutInPlace(next_, kMaxText);
}

bool TemplateFile::Open(const std::string& path) {
  hasNext_ = false;
  if (!lines_.Open(path, kMaxText)) return false;
  ReadAhead();
  return true;
}

bool TemplateFile::ReadLine(std::string& line) {
  if (!hasNext_) {
    line.clear();
    return false;
  }
  line.swap(next_);
  ReadAhead();
  return true;
}

std::string ReadTemplateLine(MacroScope& scope, TemplateFile& file) {
  TemplateSection& section = scope.section;
  std::string line;
  std::string pending;
  bool continued = false;
  while (!file.AtEnd()) {
    if (continued) {
      pending = line;
      continued = false;
    } else {
      pending.clear();
    }
    if (!file.ReadLine(line)) break;
    const std::string lower = LowerCase(line);

    // An empty line inside "%print" is an output line; a pending
    // continuation ends with it as a line end of its own, the reports' LF,
    // so that the text is followed by an empty line.
    if (section == TemplateSection::Print && line.empty()) {
      if (!pending.empty()) line = Cut(pending + "\n", kMaxText);
      break;
    }
    if (line.empty() || line[0] == ';') continue;
    if (lower.starts_with("%width ")) {
      SetTemplateWidth(scope, line);
      continue;
    }
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    if (!line.empty() && line.back() == '\\') {
      continued = true;
      line.pop_back();
    }
    if (ApplyDirective(scope, lower)) continue;
    if (!continued && !line.empty() && line[0] == '%') {
      DefineMacro(scope, line);
      continue;
    }
    line = Cut(pending + line, kMaxText);
    if (!continued && section != TemplateSection::None) break;
  }
  // The loop also ends on the last line of the file: that line is dropped.
  if (file.AtEnd()) {
    section = TemplateSection::End;
    line.clear();
  }
  return line;
}

}  // namespace qorva
