// Expansion of "@" references in template lines (each line compiled once per
// report into its fixed text and references), and the alignment words.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/diagnostics.h"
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

// The expanded line being built in a caller's room of kMaxText bytes; what
// passes the room is dropped, as the line is cut there anyway.
class LineRoom {
 public:
  explicit LineRoom(char* room) : room_(room) {}
  void Put(const char* text, std::size_t length) {
    const std::size_t n = std::min(length, kMaxText - size_);
    if (n > 0) std::memcpy(room_ + size_, text, n);
    size_ += n;
  }
  void Fill(std::size_t count) {
    const std::size_t n = std::min(count, kMaxText - size_);
    if (n > 0) std::memset(room_ + size_, ' ', n);
    size_ += n;
  }
  std::size_t size() const { return size_; }

 private:
  char* room_;
  std::size_t size_ = 0;
};

// A text cut or filled to a width: a longer text keeps its first `width`
// bytes; a shorter one gets the blanks its alignment puts in front and
// behind.
struct Padding {
  std::size_t keep = 0, front = 0, back = 0;
};

Padding PaddingOf(std::size_t size, int width, Alignment alignment) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (size >= w) return {w, 0, 0};
  const std::size_t d = w - size;
  switch (alignment) {
    case Alignment::kRight: return {size, d, 0};
    case Alignment::kCenter: return {size, d / 2, d - d / 2};
    case Alignment::kCenterNoRight: return {size, d - d / 2, 0};
    case Alignment::kLeft:
    case Alignment::kNone: break;
  }
  return {size, 0, d};
}

void PutAligned(LineRoom& out, std::string_view text, int width, Alignment alignment) {
  const Padding pad = PaddingOf(text.size(), width, alignment);
  out.Fill(pad.front);
  out.Put(text.data(), pad.keep);
  out.Fill(pad.back);
}

std::string Aligned(std::string_view text, int width, Alignment alignment) {
  const Padding pad = PaddingOf(text.size(), width, alignment);
  std::string out(pad.front, ' ');
  out.append(text.data(), pad.keep);
  out.append(pad.back, ' ');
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
CompiledLine& Compiled(MacroScope& reports, std::string_view line) {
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

std::size_t ExpandTemplateLineTo(MacroScope& scope, std::string_view line, char* room) {
  CompiledLine& compiled = Compiled(scope, line);
  const std::string_view text = compiled.text;
  const MacroStore& macros = scope.Table();
  Diagnostics& diagnostics = scope.Speaker();
  const bool debug = diagnostics.Noting(kDebugLevel);
  LineRoom out(room);
  for (LinePiece& piece : compiled.pieces) {
    out.Put(text.data() + piece.literalAt, piece.literalLength);
    if (!piece.hasReference) continue;
    const std::string_view name = text.substr(piece.nameAt, piece.nameLength);
    if (debug) {
      std::string trace = "[>] Get macro: ";
      trace.append(name);
      trace += " <- ";
      diagnostics.Show(trace);
    }
    // A name keeps its slot once stored (entries are never removed), so the
    // scope is searched only until the name turns up.
    if (piece.slot < 0) piece.slot = FindMacroSlot(macros, piece.key);
    const std::string_view value =
        piece.slot >= 0 ? macros.entries[static_cast<std::size_t>(piece.slot)].Value() : name;
    if (piece.alignment == Alignment::kNone) {
      out.Put(value.data(), value.size());
    } else {
      PutAligned(out, value, piece.width > 0 ? piece.width : scope.templateWidth, piece.alignment);
    }
  }
  return out.size();
}

void ExpandTemplateLineInto(MacroScope& scope, std::string_view line, std::string& result) {
  char room[kMaxText];
  result.assign(room, ExpandTemplateLineTo(scope, line, room));
}

std::string ExpandTemplateLine(MacroScope& scope, std::string_view line) {
  std::string result;
  ExpandTemplateLineInto(scope, line, result);
  return result;
}

}  // namespace qorva
