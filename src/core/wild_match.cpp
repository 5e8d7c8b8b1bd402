/*
 * Tests a file name against a DOS wildcard pattern, walking both from the left in one pass without
 * backtracking.
 */
#include "core/wild_match.h"

#include <string>

namespace qorva {

bool WildMatch(std::string_view patternText, std::string_view name) {
  std::string pattern(patternText);
  if (pattern.find('.') == std::string::npos) pattern += '.';
  // A bare "*" becomes "*. " and so refuses "file.txt", whose extension meets the blank; "*.*"
  // accepts it.
  if (pattern.back() == '.') pattern += ' ';
  std::size_t j = 0;
  bool dotPassed = false;
  for (std::size_t i = 0; i < name.size();) {
    if (j >= pattern.size()) return false;
    char pc = pattern[j];
    char nc = name[i];
    if (pc == nc || pc == '?') {
      if (nc == '.') dotPassed = true;
      ++i;
      ++j;
    } else if (pc == '*' && nc != '.') {
      // Past the dot, "*" accepts the whole rest of the name.
      if (dotPassed) return true;
      ++i;
    } else if (pc == '*') {
      j = pattern.find('.', j);
      if (j == std::string::npos) return false;
      dotPassed = true;
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace qorva
