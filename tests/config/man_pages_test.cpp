// The manual pages and the help text describe what the program reads: every
// keyword and option word of the keyword table, every command-line option;
// and the pages format without a groff warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "config/keyword_table.h"
#include "support/test_support.h"

namespace qorva {
namespace {

const std::string kSource = QORVA_SOURCE_DIR;

// The page as a reader sees its words: roff's escaped hyphens, font
// changes and quotes taken out.
std::string PlainRoff(const std::string& page) {
  std::string plain;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else if (page.compare(i, 2, "\\f") == 0 && i + 2 < page.size()) {
      i += 2;
    } else if (page[i] == '"') {
      plain += ' ';
    } else {
      plain += page[i];
    }
  }
  return plain;
}

// Whether `word` stands in `text` as a word of its own.
bool HasWord(const std::string& text, const std::string& word) {
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/'; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at == 0 || !isWordChar(text[at - 1]);
    const bool after = at + word.size() >= text.size() || !isWordChar(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

// Every keyword, and every option word of its lists.
std::vector<std::string> KeywordsAndOptionWords() {
  std::vector<std::string> words;
  for (int k = 1; k <= kKeywordCount; ++k) {
    const std::string_view row = kKeywordTable[static_cast<std::size_t>(k - 1)];
    words.emplace_back(row.substr(0, row.find(' ')));
    for (std::string_view list : KeywordTemplates(k)) {
      if (list[0] == '@') continue;
      for (std::size_t pos = 0; pos <= list.size();) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        words.emplace_back(list.substr(pos, comma - pos));
        pos = comma + 1;
      }
    }
  }
  return words;
}

const std::vector<std::string> kOptions = {"-c", "-d", "-g", "-l", "-m", "-n", "-p", "-q", "-s", "-x", "-z",
                                           "-h", "--help", "--version", "--quiet", "--check", "--list",
                                           "--utf8", "--export", "--what", "--all-time"};

TEST(ManPages, NameEveryKeywordOptionWordAndOption) {
  const std::string help = test::ReadFile(kSource + "/data/help.txt");
  const std::string ctl = PlainRoff(test::ReadFile(kSource + "/docs/man/qorva.ctl.5"));
  const std::string one = PlainRoff(test::ReadFile(kSource + "/docs/man/qorva.1"));
  for (const std::string& word : KeywordsAndOptionWords()) {
    EXPECT_TRUE(HasWord(ctl, word)) << "qorva.ctl(5) lacks " << word;
    EXPECT_TRUE(HasWord(help, word)) << "the help text lacks " << word;
  }
  for (const std::string& option : kOptions) {
    EXPECT_TRUE(HasWord(one, option)) << "qorva(1) lacks " << option;
    EXPECT_TRUE(help.find(option) != std::string::npos) << "the help text lacks " << option;
  }
  for (const char* section : {"EXIT STATUS", "ENVIRONMENT", "FILES", "QORVA_HOME"})
    EXPECT_NE(one.find(section), std::string::npos) << section;
  for (const char* section : {"PERIOD", "Sections", "FAMILIES", "ARCHIVE"})
    EXPECT_NE(ctl.find(section), std::string::npos) << section;
  EXPECT_NE(help.find("man qorva"), std::string::npos);
}

TEST(ManPages, FormatWithoutWarnings) {
  if (::access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "man (man-db) is not installed";
  for (const char* page : {"qorva.1", "qorva.ctl.5"}) {
    SCOPED_TRACE(page);
    // Only groff's own complaints reach the output: the page goes to
    // /dev/null.
    const test::ShellResult r = test::RunShell("MANWIDTH=80 man --warnings -E UTF-8 -l '" + kSource + "/docs/man/" +
                                               page + "' 2>&1 >/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
  }
}

}  // namespace
}  // namespace qorva
