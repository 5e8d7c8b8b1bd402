#pragma once
// State of the configuration subsystem for one run: the settings in force
// for the section being processed, the sections the configuration names,
// the default address, the alias table and the extra logs to cut.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/address.h"
#include "config/section_settings.h"

namespace qorva {

// One extra log of a global `cutlog` line, cut at the end of the run.
struct CutlogEntry {
  std::string fileName;       // at most 119 characters
  int32_t firstNumber = 0;
  int32_t secondNumber = 0;
};
inline constexpr std::size_t kCutlogNameMax = 119;

// The masks of the last mask list matched, parsed once: the same `nodes`
// text is matched against every session.
struct MaskListCache {
  bool valid = false;
  std::string text;
  FtnAddress defaultAddress;
  std::vector<std::pair<bool, ParsedAddress>> masks;  // exclusion mark, parsed mask
};

struct ConfigState {
  SectionSettings settings;          // settings of the section being processed
  SectionSet sectionSet;             // sections to process
  FtnAddress defaultAddress{2, 0, 0, 0};  // from `address`, else 2:0/0.0
  AliasTable aliases;                // loaded per section from `aliases`
  std::vector<CutlogEntry> cutlogList;  // filled by the first read of the run
  bool firstReadDone = false;        // the compiled configuration was read once
  // The compiled configuration of a run that writes nothing (--check,
  // --list), read in place of QORVA.bin.
  bool compiledInMemory = false;
  std::string compiledImage;
  // Warnings about posting already given: every evaluation of a section
  // finds the same global lines again.
  std::vector<std::string> postingWarnings;
  mutable MaskListCache maskCache;   // cleared whenever the alias table changes
};

}  // namespace qorva
