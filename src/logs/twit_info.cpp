// The `twitinfo` editing rules applied to sysop names and mailer texts.
#include <cstdlib>

#include "config/section_settings.h"
#include "core/text.h"
#include "logs/tmail_parser.h"

namespace qorva {

namespace {

const CharSet kRuleSeparators = MakeCharSet(" \t");

// A signed decimal number filling the whole text; false when it is not one
// or has more than four digits (such numbers never count as offsets).
bool SmallNumber(std::string_view text, int& value) {
  std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (at >= text.size() || text.size() - at > 4) return false;
  int v = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

struct Rule {
  std::string pattern;      // lower-cased
  std::string replacement;  // as written
  bool cut = false;         // keep the match, cut behind it
  int offset = 0;           // where the cut starts, relative to the match's end
  int count = -1;           // characters cut; -1 all to the end
};

Rule ParseRule(std::string word) {
  Rule rule;
  if (word.back() == '*') {
    word.pop_back();
    rule.cut = true;
  } else if (word.size() >= 2) {
    std::size_t sign = word.find('+');
    if (sign == std::string::npos) sign = word.find('-');
    if (sign != std::string::npos && sign + 1 < word.size() && IsDigit(word[sign + 1])) {
      std::size_t caret = word.find('^', sign);
      std::size_t end = caret == std::string::npos ? word.size() : caret;
      int n = 0;
      if (SmallNumber(std::string_view(word).substr(sign, end - sign), n) && std::abs(n) < 100) {
        word.erase(sign, end - sign);
        rule.cut = true;
        rule.offset = n;
      }
    }
    std::size_t caret = word.find('^');
    if (caret != std::string::npos && caret + 1 < word.size() && IsDigit(word[caret + 1])) {
      std::size_t end = caret + 1;
      while (end < word.size() && IsDigit(word[end])) ++end;
      int m = 0;
      if (SmallNumber(std::string_view(word).substr(caret + 1, end - caret - 1), m) && m < 100) {
        word.erase(caret, end - caret);
        rule.count = m;
      }
    }
    if (!rule.cut && rule.count < 0) {
      std::size_t equals = word.find('=');
      if (equals != std::string::npos) {
        rule.replacement = word.substr(equals + 1);
        word.resize(equals);
      }
    }
  }
  rule.pattern = LowerCase(word);
  return rule;
}

}  // namespace

bool KeepsRemoteTexts(const SectionSettings& settings) {
  return settings.statistics.sysop || settings.statistics.mailer || !settings.archive.empty();
}

std::string ApplyTwitInfo(std::string_view rules, std::string_view textIn) {
  std::string text(textIn);
  std::size_t pos = 0;
  // The scan of rules stops on the setting's last character.
  while (rules.size() > 1 && pos < rules.size() - 1) {
    std::string word = NextWord(rules, pos, kRuleSeparators);
    if (word.empty()) continue;
    Rule rule = ParseRule(std::move(word));
    if (rule.pattern.empty()) continue;
    std::size_t at = LowerCase(text).find(rule.pattern);
    if (at == std::string::npos) continue;
    if (rule.cut) {
      long from = static_cast<long>(at + rule.pattern.size()) + rule.offset;
      if (from < 0) from = 0;
      auto g = static_cast<std::size_t>(from);
      if (g < text.size()) text.erase(g, rule.count < 0 ? std::string::npos : static_cast<std::size_t>(rule.count));
    } else {
      text.replace(at, rule.pattern.size(), rule.replacement);
    }
  }
  return text;
}

}  // namespace qorva
