#include "logs/tmail_patterns.h"

#include <limits>

#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/console.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/open_log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

enum class Test { kPrefix, kAnywhere, kNone };

struct PatternSpec {
  const char* text;  // built-in text, lower case
  int tmailString;   // number of the replacing string in T-Mail's language file; 0 none
  Test test;
};

// "\xFE" is the block character of code page 866 that T-Mail puts in front
// of connection and summary lines.
constexpr PatternSpec kPatterns[kTmailPatterns + 1] = {
    {"", 0, Test::kNone},
    {"js-", 0, Test::kPrefix},
    {"jr-", 0, Test::kPrefix},
    {"zs-", 0, Test::kPrefix},
    {"zr-", 0, Test::kPrefix},
    {"hs-", 0, Test::kPrefix},
    {"hr-", 0, Test::kPrefix},
    {" cancelled at pos ", 422, Test::kNone},
    {" cancelled at pos ", 423, Test::kNone},
    {" cancelled at pos ", 447, Test::kNone},
    {" cancelled at pos ", 454, Test::kNone},
    {" cancelled at pos ", 586, Test::kNone},
    {" cancelled at pos ", 561, Test::kNone},
    {" requesting ", 414, Test::kNone},
    {"", 0, Test::kNone},
    {"", 0, Test::kNone},
    {"polling", 15, Test::kPrefix},
    {"calling", 16, Test::kPrefix},
    {"ring detected:", 114, Test::kPrefix},
    {"\xFE incoming call:", 2, Test::kPrefix},
    {"\xFE outgoing call:", 17, Test::kPrefix},
    {"\xFE", 0, Test::kPrefix},
    {"handshake failure.", 3, Test::kPrefix},
    {"handshake failure.", 18, Test::kPrefix},
    {"handshake:", 64, Test::kPrefix},
    {"password mismatch: received", 58, Test::kPrefix},
    {"password protected session", 60, Test::kPrefix},
    {"? unlisted node", 56, Test::kPrefix},
    {"human caller.", 47, Test::kPrefix},
    {"synchronizing system clock.", 74, Test::kPrefix},
    {"! running", 166, Test::kPrefix},
    {"! running", 196, Test::kPrefix},
    {"exiting with errorlevel", 199, Test::kPrefix},
    {"returned to t-mail with errorlevel", 203, Test::kPrefix},
    {"leaving terminal emulator", 318, Test::kPrefix},
    {"entering terminal emulator", 307, Test::kPrefix},
    {"", 4, Test::kPrefix},
    {"modem reports: <", 410, Test::kPrefix},
    {"restoring from crash", 227, Test::kAnywhere},
    {"trying", 608, Test::kPrefix},
    {"detected", 40, Test::kPrefix},
    {"using", 35, Test::kNone},
    {"sysop:", 32, Test::kPrefix},
    {"starting after normal shutdown", 228, Test::kAnywhere},
};

// Patterns 7 to 15 are marks taken from inside a format text such as
// "%s cancelled at pos %lu": the text behind the last format item, up to
// and including the last blank.
std::string CutMark(std::string text) {
  while (!text.empty() && text.back() != ' ') text.pop_back();
  std::size_t percent = text.rfind('%');
  if (percent == std::string::npos) return text;
  std::size_t erase = percent + 2;
  if (percent + 1 < text.size() && text[percent + 1] != 's') ++erase;
  text.erase(0, std::min(erase, text.size()));
  return text;
}

// Patterns 16 to 43: the text in front of the first format item.
std::string CutAtFormat(std::string text) {
  std::size_t percent = text.find('%');
  if (percent != std::string::npos) text.resize(percent);
  return text;
}

}  // namespace

std::string_view DefaultTmailPattern(int number) {
  if (number < 1 || number > kTmailPatterns) return {};
  return kPatterns[number].text;
}

void IndexTmailPatterns(TmailPatterns& patterns) {
  for (auto& list : patterns.candidates) list.clear();
  for (int n = 1; n <= kTmailPatterns; ++n) {
    const std::string& text = patterns.text[static_cast<std::size_t>(n)];
    if (text.empty()) continue;
    switch (kPatterns[n].test) {
      case Test::kNone:
        break;
      case Test::kPrefix:
        patterns.candidates[static_cast<unsigned char>(text[0])].push_back(static_cast<uint8_t>(n));
        break;
      case Test::kAnywhere:
        for (auto& list : patterns.candidates) list.push_back(static_cast<uint8_t>(n));
        break;
    }
  }
}

void SetDefaultTmailPatterns(TmailPatterns& patterns) {
  for (int n = 0; n <= kTmailPatterns; ++n) patterns.text[static_cast<std::size_t>(n)] = kPatterns[n].text;
  IndexTmailPatterns(patterns);
  patterns.loaded = true;
}

const std::string& TmailPattern(const TmailPatterns& patterns, int number) {
  static const std::string kEmpty;
  if (number < 1 || number > kTmailPatterns) return kEmpty;
  return patterns.text[static_cast<std::size_t>(number)];
}

void ApplyTmailLanguage(TmailPatterns& patterns, std::string_view bytes) {
  int number = 1;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view piece = bytes.substr(start, end - start);
    for (int n = kPatCancelFirst; n <= kTmailPatterns; ++n) {
      if (kPatterns[n].tmailString != number) continue;
      std::string text = Cut(LowerCase(piece), kMaxText);
      patterns.text[static_cast<std::size_t>(n)] = n < kPatPolling ? CutMark(text) : CutAtFormat(text);
    }
    ++number;
    start = end + 1;
  }
  IndexTmailPatterns(patterns);
}

void LoadTmailPatterns(TmailPatterns& patterns, const std::string& language, Diagnostics& diagnostics,
                       Platform& platform) {
  const auto& cat = diagnostics.Catalogue();
  SetDefaultTmailPatterns(patterns);
  // The built-in texts are taken without a word: a station without T-Mail
  // (or with T-Mail's English texts) has nothing to learn from the line.
  if (language.empty()) return;
  diagnostics.Show("[ ] " + cat.Text(129) + " ");

  FileSearch search;
  FoundFile found;
  bool exists = !language.empty() && FindFirst(SlashPath(language), 0, search, found) == 0;
  if (exists) {
    // Opened like a log, so a file that is no plain file (a pipe) is
    // refused rather than waited on. The last two bytes of the file are not
    // part of the strings.
    const std::string path = ResolveCaseInsensitive(SlashPath(language));
    int64_t size = 0;
    std::string bytes;
    if (const int err = OpenLogShared(LogOpenContext{diagnostics, platform}, path, size); err != 0) {
      FatalText(diagnostics, cat.Text(kTextCannotRead) + " " + path + ": " + OpenErrorReason(err));
    }
    if (ReadWholeInput(path, bytes, std::numeric_limits<int64_t>::max()) == 0) {
      bytes.resize(bytes.size() >= 2 ? bytes.size() - 2 : 0);
      ApplyTmailLanguage(patterns, bytes);
    }
  } else {
    diagnostics.Show(cat.Text(130));
  }

  // The first word of pattern 36 names the language the log is written in.
  const std::string& head = patterns.text[kPatLanguage];
  std::string word = LowerCase(head.substr(0, head.find_first_of(" \t")));
  if (word == "session") {
    diagnostics.Show(cat.Text(131));
  } else if (word == "\x91\xA5\xE1\xE1\xA8\xEF") {
    diagnostics.Show(cat.Text(132));
  } else if (word == "sitzung") {
    diagnostics.Show(cat.Text(135));
  } else if (word == "relace") {
    diagnostics.Show(cat.Text(136));
  } else if (!word.empty()) {
    diagnostics.Show(cat.Text(133));
  }
  diagnostics.ShowLine(std::string("\r[") + kCheckMark);
}

}  // namespace qorva
