/*
 * Expands the "@" words of a text in one pass from left to right, copying what lies between them.
 * A word is looked up by prefix, checked against the context the text comes from, and then
 * replaced by a value from the source. A word that is unknown or not allowed in that context keeps
 * its "@", so a later call with another context can still expand it. Replacements are not scanned
 * again, and the result is cut at kMaxText.
 */
#include "reports/system_macros.h"

#include <algorithm>
#include <array>

#include "core/calendar.h"
#include "core/catalogue.h"
#include "platform/platform.h"
#include "core/text.h"

namespace qorva {

namespace {

enum class SystemMacro { FileRun, Key, Spc, Pid, LongPid, Date, Uptime, Os };

struct MacroWord {
  std::string_view word;
  SystemMacro macro;
};

// Tested in this order, each as a prefix of the word after "@".
constexpr std::array<MacroWord, 8> kMacroWords{{
    {"filerun", SystemMacro::FileRun},
    {"key", SystemMacro::Key},
    {"spc", SystemMacro::Spc},
    {"pid", SystemMacro::Pid},
    {"longpid", SystemMacro::LongPid},
    {"date", SystemMacro::Date},
    {"uptime", SystemMacro::Uptime},
    {"os", SystemMacro::Os},
}};

constexpr int kDaysWordEntry = 10;

// "@" ends a word too, so in "@pid@os" both are found.
bool EndsWord(char c) { return c == '\t' || c == ' ' || c == ')' || c == '@'; }

const MacroWord* FindMacro(std::string_view lowerWord) {
  for (const MacroWord& entry : kMacroWords) {
    if (lowerWord.starts_with(entry.word)) return &entry;
  }
  return nullptr;
}

// Confines "@key" to help texts, where its one-second wait belongs, and "@date" to the pass made
// when the period is known.
bool AllowedIn(SystemMacro macro, int context) {
  switch (macro) {
    case SystemMacro::Key:
    case SystemMacro::Spc:
      return context == kMacrosInHelp;
    case SystemMacro::Date:
      return context == kMacrosInSettingsAgain;
    default:
      return true;
  }
}

// Days, the word for days, and hh:mm:ss since the system started.
std::string UptimeText(const SystemMacroSource& source) {
  // 93784 seconds give 1 day and 02:03:04; an uptime of 0 or less gives an empty text.
  int64_t seconds = source.platform.UptimeSeconds();
  if (seconds <= 0) return std::string();
  const int64_t days = seconds / 86400;
  seconds %= 86400;
  return std::to_string(days) + " " + source.catalogue.Text(kDaysWordEntry) + " " +
         IntToText(seconds / 3600, 2) + ":" + IntToText(seconds / 60 % 60, 2) + ":" +
         IntToText(seconds % 60, 2);
}

std::string Replacement(const SystemMacroSource& source, SystemMacro macro, int32_t argument) {
  switch (macro) {
    case SystemMacro::FileRun:
      return std::string(source.programFileName);
    case SystemMacro::Key:
      // The help display pauses about a second; the text gets a CR.
      Wait(source.platform, 1);
      return "\r";
    case SystemMacro::Spc:
      // More blanks than a text can hold would only be cut again.
      return std::string(argument < 1 ? 1 : std::min<std::size_t>(static_cast<std::size_t>(argument), kMaxText), ' ');
    case SystemMacro::Pid:
      return kShortVersionText;
    case SystemMacro::LongPid:
      return kVersionText;
    case SystemMacro::Date:
      return std::string(source.firstPeriod) + " - " + std::string(source.lastPeriod);
    case SystemMacro::Uptime:
      return UptimeText(source);
    case SystemMacro::Os:
      return source.platform.OsNameText();
  }
  return std::string();
}

}  // namespace

std::string ExpandSystemMacros(const SystemMacroSource& source, std::string_view text, int context) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = std::min(text.find('@', i), text.size());
    result.append(text.substr(i, at - i));
    i = at;
    if (i == text.size()) break;
    std::size_t wordEnd = i + 1;
    while (wordEnd < text.size() && !EndsWord(text[wordEnd])) ++wordEnd;
    const std::string word = LowerCase(text.substr(i + 1, wordEnd - i - 1));
    const MacroWord* found = FindMacro(word);
    // Stepping over the "@" alone guarantees progress, and the next search copies the word
    // unchanged.
    if (found == nullptr || !AllowedIn(found->macro, context)) {
      // The "@" stays for a later expansion; the word follows as text.
      result += text[i++];
      continue;
    }
    // Counted from the table's word, not from the word read, so that "@pidx" keeps its "x" behind
    // the replacement.
    std::size_t end = i + 1 + found->word.size();
    // Stays -1 without "(", which "@spc" turns into one blank.
    int32_t argument = -1;
    // In "@spc(10)x" the word read is "spc(10": `end` stands on "(", the argument is "10", and
    // reading goes on at "x". If a blank or tab ended the word instead of ")", it is kept as text.
    if (end < text.size() && text[end] == '(') {
      argument = StrToInt(text.substr(end + 1, wordEnd - end - 1));
      end = wordEnd < text.size() && text[wordEnd] == ')' ? wordEnd + 1 : wordEnd;
    }
    result += Replacement(source, found->macro, argument);
    i = end;
    if (result.size() > kMaxText) break;
  }
  CutInPlace(result, kMaxText);
  return result;
}

}  // namespace qorva
