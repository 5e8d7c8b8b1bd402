// Expansion of "@" references in template lines, and the alignment words.
#include <algorithm>
#include <array>

#include "core/run_context.h"
#include "core/text.h"
#include "reports/macro_store.h"
#include "reports/template_engine.h"

namespace qorva {

namespace {

constexpr int kDebugLevel = 4;

bool IsNameChar(char c) {
  return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

using AlignFunction = std::string (*)(std::string_view, int);

struct AlignWord {
  std::string_view word;
  AlignFunction align;
};

// "centernr" is tested before "center" so that it is not taken for it.
constexpr std::array<AlignWord, 4> kAlignWords{{
    {"left", AlignLeft},
    {"right", AlignRight},
    {"centernr", AlignCenterNoRight},
    {"center", AlignCenter},
}};

AlignFunction AlignmentOf(std::string_view name) {
  const std::string lower = LowerCase(name);
  for (const AlignWord& entry : kAlignWords) {
    if (lower.starts_with(entry.word)) return entry.align;
  }
  return nullptr;
}

// Fills or cuts to the width with `front` blanks in front of the text.
std::string Pad(std::string_view text, int width, std::size_t front) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string result(front, ' ');
  result.append(text);
  result.append(w - text.size() - front, ' ');
  return result;
}

std::size_t Shortfall(std::string_view text, int width) {
  return width > 0 && text.size() < static_cast<std::size_t>(width)
             ? static_cast<std::size_t>(width) - text.size()
             : 0;
}

}  // namespace

std::string AlignLeft(std::string_view text, int width) { return Pad(text, width, 0); }

std::string AlignRight(std::string_view text, int width) {
  return Pad(text, width, Shortfall(text, width));
}

std::string AlignCenter(std::string_view text, int width) {
  return Pad(text, width, Shortfall(text, width) / 2);
}

std::string AlignCenterNoRight(std::string_view text, int width) {
  const std::size_t d = Shortfall(text, width);
  if (d == 0) return Pad(text, width, 0);
  return std::string(d - d / 2, ' ') + std::string(text);
}

std::string ExpandTemplateLine(RunContext& ctx, std::string_view line) {
  std::string result;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t at = std::min(line.find('@', i), line.size());
    result.append(line.substr(i, at - i));
    i = at;
    if (i == line.size()) break;
    std::size_t end = i + 1;
    while (end < line.size() && IsNameChar(line[end])) ++end;
    std::string_view name = line.substr(i + 1, end - i - 1);
    AlignFunction align = nullptr;
    int width = 0;
    if (end < line.size() && line[end] == '(') align = AlignmentOf(name);
    if (align != nullptr) {
      // The character after "(" is the variable's own "@" and is skipped.
      const std::size_t argStart = end + 2;
      const std::size_t close = argStart < line.size() ? line.find(')', argStart) : std::string_view::npos;
      std::string_view argument;
      if (close != std::string_view::npos) {
        argument = line.substr(argStart, close - argStart);
        end = close + 1;
      } else {
        // Without ")" the argument stops short of the line's last character,
        // which the call consumes.
        if (argStart + 1 < line.size()) argument = line.substr(argStart, line.size() - 1 - argStart);
        end = line.size();
      }
      width = ctx.reports.templateWidth;
      name = argument;
      const std::size_t comma = argument.find(',');
      if (comma != std::string_view::npos && comma >= 2) {
        name = argument.substr(0, comma);
        const int32_t given = StrToInt(argument.substr(comma + 1));
        if (given >= 1 && given <= kMaxTemplateWidth) width = given;
      }
    }
    if (ctx.selfLog.level == kDebugLevel) {
      std::string trace = "[>] Get macro: ";
      trace.append(name);
      trace += " <- ";
      ctx.console.Write(trace);
    }
    std::optional<std::string> value = LookupVariable(ctx, name);
    std::string text = value ? std::move(*value) : std::string(name);
    if (align != nullptr) text = align(text, width);
    result += text;
    i = end;
  }
  CutInPlace(result, kMaxText);
  return result;
}

}  // namespace qorva
