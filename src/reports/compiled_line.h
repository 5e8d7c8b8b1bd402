#pragma once
// A template line compiled for expansion: its fixed text and its "@"
// references, each with the macro store key of its name, bound to the store
// slot of that name once the name is stored. Expanding a compiled line walks
// these pieces instead of reading the line's characters again.
#include <cstdint>
#include <string>
#include <vector>

namespace qorva {

enum class Alignment : uint8_t { kNone, kLeft, kRight, kCenter, kCenterNoRight };

// Fixed text followed by one reference (the last piece of a line may have
// no reference: hasReference false). Offsets point into CompiledLine::text.
struct LinePiece {
  uint32_t literalAt = 0, literalLength = 0;
  uint32_t nameAt = 0, nameLength = 0;  // the name looked up, shown bare when not stored
  bool hasReference = false;
  Alignment alignment = Alignment::kNone;
  int width = 0;          // 1..160, or 0 for the template width at the time of expansion
  uint32_t key = 0;       // MacroKey of the name
  int slot = -1;          // the store slot of the key once it is known, else -1
};

struct CompiledLine {
  std::string text;  // the template line as written
  std::vector<LinePiece> pieces;
};

}  // namespace qorva
