// Expansion of "@" references in template lines (each line compiled once per
// report into its fixed text and references), and the alignment words.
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

// Lines of one report kept compiled; a report has a handful.
constexpr std::size_t kCompiledLinesKept = 16;

struct AlignWord {
  std::string_view word;
  Alignment alignment;
};

// "centernr" is tested before "center" so that it is not taken for it.
constexpr std::array<AlignWord, 4> kAlignWords{{
    {"left", Alignment::kLeft},
    {"right", Alignment::kRight},
    {"centernr", Alignment::kCenterNoRight},
    {"center", Alignment::kCenter},
}};

Alignment AlignmentOf(std::string_view name) {
  const std::string lower = LowerCase(name);
  for (const AlignWord& entry : kAlignWords) {
    if (lower.starts_with(entry.word)) return entry.alignment;
  }
  return Alignment::kNone;
}

// Appends the text cut or filled to the width: a longer text keeps its
// first `width` bytes; a shorter one gets the blanks its alignment puts in
// front and behind.
void AppendAligned(std::string& out, std::string_view text, int width, Alignment alignment) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() >= w) {
    out.append(text.data(), w);
    return;
  }
  const std::size_t d = w - text.size();
  std::size_t front = 0;
  std::size_t back = d;
  switch (alignment) {
    case Alignment::kRight: front = d; back = 0; break;
    case Alignment::kCenter: front = d / 2; back = d - front; break;
    case Alignment::kCenterNoRight: front = d - d / 2; back = 0; break;
    case Alignment::kLeft:
    case Alignment::kNone: break;
  }
  out.append(front, ' ');
  out.append(text.data(), text.size());
  out.append(back, ' ');
}

std::string Aligned(std::string_view text, int width, Alignment alignment) {
  std::string out;
  AppendAligned(out, text, width, alignment);
  return out;
}

uint32_t Offset(std::size_t at) { return static_cast<uint32_t>(at); }

// Reads the line's references once: a reference is "@" and a name of
// letters, digits, "." and "_" (possibly empty), or an alignment call
// "@word(" + any character + argument + ")", where the argument is the
// name, optionally followed by a comma (at its third character or later)
// and a width.
CompiledLine CompileLine(std::string_view line) {
  CompiledLine compiled;
  compiled.text.assign(line.data(), line.size());
  const std::size_t n = line.size();
  std::size_t literalAt = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t at = std::min(line.find('@', i), n);
    if (at == n) break;
    std::size_t end = at + 1;
    while (end < n && IsNameChar(line[end])) ++end;
    LinePiece piece;
    piece.literalAt = Offset(literalAt);
    piece.literalLength = Offset(at - literalAt);
    piece.hasReference = true;
    std::size_t nameAt = at + 1;
    std::size_t nameLength = end - nameAt;
    if (end < n && line[end] == '(') piece.alignment = AlignmentOf(line.substr(nameAt, nameLength));
    if (piece.alignment != Alignment::kNone) {
      // The character after "(" is the variable's own "@" and is skipped.
      const std::size_t argStart = end + 2;
      const std::size_t close = argStart < n ? line.find(')', argStart) : std::string_view::npos;
      std::size_t argLength = 0;
      if (close != std::string_view::npos) {
        argLength = close - argStart;
        end = close + 1;
      } else {
        // Without ")" the argument stops short of the line's last character,
        // which the call consumes.
        if (argStart + 1 < n) argLength = n - 1 - argStart;
        end = n;
      }
      nameAt = std::min(argStart, n);
      nameLength = argLength;
      const std::string_view argument = line.substr(nameAt, argLength);
      const std::size_t comma = argument.find(',');
      if (comma != std::string_view::npos && comma >= 2) {
        nameLength = comma;
        const int32_t given = StrToInt(argument.substr(comma + 1));
        if (given >= 1 && given <= kMaxTemplateWidth) piece.width = given;
      }
    }
    piece.nameAt = Offset(nameAt);
    piece.nameLength = Offset(nameLength);
    piece.key = MacroKey(line.substr(nameAt, nameLength));
    compiled.pieces.push_back(piece);
    i = end;
    literalAt = end;
  }
  LinePiece last;
  last.literalAt = Offset(literalAt);
  last.literalLength = Offset(n - literalAt);
  compiled.pieces.push_back(last);
  return compiled;
}

// The compiled form of a line of the report being written, compiled on its
// first use.
CompiledLine& Compiled(ReportsState& reports, std::string_view line) {
  for (CompiledLine& compiled : reports.compiledLines) {
    if (compiled.text.size() == line.size() && std::equal(line.begin(), line.end(), compiled.text.begin())) {
      return compiled;
    }
  }
  if (reports.compiledLines.size() < kCompiledLinesKept) {
    reports.compiledLines.push_back(CompileLine(line));
    return reports.compiledLines.back();
  }
  CompiledLine& replaced = reports.compiledLines[reports.nextCompiledLine];
  reports.nextCompiledLine = (reports.nextCompiledLine + 1) % kCompiledLinesKept;
  replaced = CompileLine(line);
  return replaced;
}

}  // namespace

std::string AlignLeft(std::string_view text, int width) { return Aligned(text, width, Alignment::kLeft); }
std::string AlignRight(std::string_view text, int width) { return Aligned(text, width, Alignment::kRight); }
std::string AlignCenter(std::string_view text, int width) { return Aligned(text, width, Alignment::kCenter); }
std::string AlignCenterNoRight(std::string_view text, int width) {
  return Aligned(text, width, Alignment::kCenterNoRight);
}

void ForgetCompiledLines(RunContext& ctx) {
  ctx.reports.compiledLines.clear();
  ctx.reports.nextCompiledLine = 0;
}

void ExpandTemplateLineInto(RunContext& ctx, std::string_view line, std::string& result) {
  result.clear();
  ReportsState& reports = ctx.reports;
  CompiledLine& compiled = Compiled(reports, line);
  const std::string_view text = compiled.text;
  const bool debug = ctx.selfLog.level == kDebugLevel;
  for (LinePiece& piece : compiled.pieces) {
    result.append(text.data() + piece.literalAt, piece.literalLength);
    if (!piece.hasReference) continue;
    const std::string_view name = text.substr(piece.nameAt, piece.nameLength);
    if (debug) {
      std::string trace = "[>] Get macro: ";
      trace.append(name);
      trace += " <- ";
      ctx.console.Write(trace);
    }
    // A name keeps its slot once stored (entries are never removed), so the
    // store is searched only until the name turns up.
    if (piece.slot < 0) piece.slot = FindMacroSlot(reports.macros, piece.key);
    const std::string_view value =
        piece.slot >= 0 ? reports.macros.entries[static_cast<std::size_t>(piece.slot)].Value() : name;
    if (piece.alignment == Alignment::kNone) {
      result.append(value.data(), value.size());
    } else {
      AppendAligned(result, value, piece.width > 0 ? piece.width : reports.templateWidth, piece.alignment);
    }
  }
  CutInPlace(result, kMaxText);
}

std::string ExpandTemplateLine(RunContext& ctx, std::string_view line) {
  std::string result;
  ExpandTemplateLineInto(ctx, line, result);
  return result;
}

}  // namespace qorva
