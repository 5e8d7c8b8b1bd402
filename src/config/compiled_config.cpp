#include "config/compiled_config.h"

#include <cerrno>
#include <limits>

#include "config/address.h"
#include "config/config_run.h"
#include "config/keyword_table.h"
#include "core/console.h"
#include "core/diagnostics.h"
#include "core/fixed_texts.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// Kinds of encoded arguments in the compiled configuration.
constexpr uint8_t kArgText = 128;
constexpr uint8_t kArgNumber = 129;
constexpr uint8_t kJoinMark = 64;

// Error numbers of the translation; the message is catalogue entry 153 + n.
constexpr int kErrorBadArgument = 3;
constexpr int kErrorUnknownKeyword = 4;
constexpr int kErrorBadSection = 6;

bool IsNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static const CharSet kExtra = MakeCharSet("!#$%&'()-.@^_`~");
  return InSet(kExtra, c);
}

bool AllOf(std::string_view text, std::string_view alsoAllowed) {
  for (char c : text) {
    if (!IsNameChar(c) && alsoAllowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A file name or directory path: parts between "/" (a "\" counts as one)
// made of name characters. Only a leading "/" (the root) and a trailing
// "/" may leave a part empty; drive letters have no place here.
bool IsValidPath(std::string_view text) {
  const std::string path = SlashPath(text);
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view part = std::string_view(path).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    const bool atEnd = end == std::string::npos;
    if (part.empty()) {
      const bool root = start == 0 && !atEnd;
      const bool trailing = atEnd && start > 0;
      if (!root && !trailing) return false;
    } else if (!AllOf(part, {})) {
      return false;
    }
    if (atEnd) return true;
    start = end + 1;
  }
}

// Replaces every "all" (any case) by the mask of all addresses.
std::string ExpandAllWord(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    if (i + 3 <= word.size() && LowerCase(word.substr(i, 3)) == "all") {
      out += "*:*/*.*";
      i += 3;
    } else {
      out += word[i++];
    }
  }
  return out;
}

// ": " and the system's reason of a failed open, read or write.
std::string ReasonText(int dosError) { return dosError == 0 ? std::string() : ": " + ErrorReason(dosError); }

// A word that could be an alias name rather than a mistyped address: no
// digit, no address separator.
bool IsAliasLike(std::string_view word) {
  if (!word.empty() && (word[0] == '!' || word[0] == '~')) word.remove_prefix(1);
  return !word.empty() && word.find_first_of("0123456789:/.*?") == std::string_view::npos;
}

class Compiler {
 public:
  Compiler(ConfigRun& ctx, std::string& out) : ctx_(ctx), out_(out) {}

  // Translates one line, appending its record.
  void Line(const std::string& rawLine, int lineNumber) {
    lineNumber_ = lineNumber;
    // ";" starts a comment that runs to the end of the line.
    const std::string line = rawLine.substr(0, rawLine.find(';'));
    std::size_t pos = 0;
    std::string word = LowerCase(NextWord(line, pos, Blanks()));
    if (word.empty()) return;
    int section = 255;
    if (word[0] == '[') {
      const std::size_t wordStart = line.find('[');
      const std::size_t close = word.find(']');
      const std::string sectionText = word.substr(1, close == std::string::npos ? close : close - 1);
      const int32_t number = StrToInt(sectionText);
      if (number < 0 || number > 253) {
        Error(kErrorBadSection, word);
      } else {
        section = number;
      }
      // The keyword follows the "]", in the same word or as the next one.
      if (close != std::string::npos) pos = wordStart + close + 1;
      word = LowerCase(NextWord(line, pos, Blanks()));
      if (word.empty()) return;
    }
    const int keyword = FindKeyword(word);
    if (keyword == 0) {
      Error(kErrorUnknownKeyword, word);
      return;
    }
    keyword_ = word;
    std::string args;
    int count = 0;
    const std::vector<std::string_view> templates = KeywordTemplates(keyword);
    for (std::size_t t = 0; t < templates.size() && count < 255;) {
      const std::string_view tmpl = templates[t];
      std::string value;
      if (tmpl == "@s") {
        value = Trim(std::string_view(line).substr(std::min(pos, line.size())));
        pos = line.size();
      } else {
        value = NextWord(line, pos, Blanks());
      }
      if (value.empty()) break;
      if (tmpl[0] != '@') {
        count += EncodeOptions(tmpl, LowerCase(value), args, 255 - count);
      } else {
        EncodeTyped(tmpl, value, args);
        ++count;
      }
      if (tmpl != "@a.") ++t;
    }
    std::string record;
    record += static_cast<char>(keyword);
    record += static_cast<char>(count);
    record += static_cast<char>(section);
    record += args;
    out_ += record;
  }

 private:
  static const CharSet& Blanks() {
    static const CharSet kBlanks = MakeCharSet(" \t");
    return kBlanks;
  }

  void Error(int error, std::string_view word, bool problem = true) {
    const MessageCatalogue& cat = ctx_.catalogue;
    Problem(cat.Text(153 + error) + " " + cat.Text(160) + " " + std::to_string(lineNumber_) + ": \"" +
                std::string(word) + "\"",
            problem);
  }

  // An option word that is not in the keyword's list, named with its
  // keyword: 'Unknown word "sumary" in statistics, line 5'.
  void UnknownWord(std::string_view word) {
    const MessageCatalogue& cat = ctx_.catalogue;
    Problem(cat.Text(kTextUnknownWord) + " \"" + std::string(word) + "\" " + cat.Text(kTextWordIn) + " " +
            keyword_ + ", " + cat.Text(160) + " " + std::to_string(lineNumber_));
  }

  // The run goes on, and its exit code says that the configuration needs
  // the sysop.
  void Problem(const std::string& text, bool problem = true) {
    if (problem) ctx_.run.configProblem = true;
    ctx_.diagnostics.ShowLine("[?] " + text);
    // Held until the configuration names the self-log.
    ctx_.diagnostics.Note(2, text);
  }

  void EncodeTyped(std::string_view tmpl, std::string value, std::string& args) {
    bool ok = true;
    if (tmpl == "@l") {
      const bool negative = value[0] == '-';
      int32_t number = StrToInt(std::string_view(value).substr(negative ? 1 : 0));
      ok = number != -1;
      if (negative) number = static_cast<int32_t>(-static_cast<int64_t>(number));  // no signed overflow
      args += static_cast<char>(kArgNumber);
      for (int i = 0; i < 4; ++i) {
        args += static_cast<char>((static_cast<uint32_t>(number) >> (8 * i)) & 0xFF);
      }
    } else {
      if (tmpl == "@n" || tmpl == "@p") {
        ok = IsValidPath(value);
      } else if (tmpl == "@a" || tmpl == "@a.") {
        value = Cut(ExpandAllWord(value), kMaxText);
        std::string_view mask(value);
        if (mask[0] == '!' || mask[0] == '~') mask.remove_prefix(1);
        ok = ParseAddress(ctx_.config, mask, AddressMode::kMask).ok();
      } else if (tmpl == "@e") {
        ok = AllOf(value, "/");
      } else if (tmpl == "@w") {
        ok = AllOf(value, "*?");
      }
      args += static_cast<char>(kArgText);
      args += static_cast<char>(value.size());
      args += value;
    }
    // An address may be an alias name, which only the aliases file loaded
    // later knows: it is reported, but is no problem of the configuration.
    const bool maybeAlias = (tmpl == "@a" || tmpl == "@a.") && IsAliasLike(value);
    if (!ok) Error(kErrorBadArgument, value, !maybeAlias);
  }

  // Encodes the option words of one word; returns how many were encoded.
  // An unknown word is named and left out; the words after it still
  // apply, so one typo does not silently drop the reports behind it.
  int EncodeOptions(std::string_view list, const std::string& word, std::string& args, int room) {
    int count = 0;
    std::size_t pos = 0;
    while (count < room) {
      std::size_t end = word.find_first_of(",+", pos);
      const std::string_view option =
          std::string_view(word).substr(pos, end == std::string::npos ? end : end - pos);
      const int number = FindOptionWord(list, option);
      const bool join = end != std::string::npos && word[end] == '+';
      if (number == 0 && option.empty()) {
        // A blank after a comma: the words behind it stand in the next
        // argument, which the keyword does not read.
        Error(kErrorBadArgument, word);
        break;
      }
      if (number == 0) {
        UnknownWord(option);
      } else {
        args += static_cast<char>(number + (join ? kJoinMark : 0));
        ++count;
      }
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return count;
  }

  ConfigRun& ctx_;
  std::string& out_;
  int lineNumber_ = 0;
  std::string keyword_;  // the keyword of the line, as found in the table
};

}  // namespace

namespace {

// What is read of one configuration line at most; only a `links` line
// uses more than a setting's 255 characters.
constexpr std::size_t kLongestConfigLine = 65536;

// A `links` line longer than a setting holds, as several `links` lines of
// the same section, split at the blanks and commas between the addresses;
// false (and `pieces` untouched) for any other line.
bool SplitLinksLine(const std::string& line, std::vector<std::string>& pieces) {
  const std::string text = line.substr(0, line.find(';'));
  static const CharSet kBlanks = MakeCharSet(" \t");
  std::size_t pos = 0;
  std::string word = NextWord(text, pos, kBlanks);
  if (!word.empty() && word[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    pos = close + 1;
    word = NextWord(text, pos, kBlanks);
  }
  if (LowerCase(word) != "links") return false;
  const std::string prefix = text.substr(0, pos);
  static const CharSet kSeparators = MakeCharSet(" \t,");
  std::string piece;
  while (pos < text.size()) {
    const std::string address = NextWord(text, pos, kSeparators);
    if (address.empty()) continue;
    if (!piece.empty() && prefix.size() + piece.size() + 1 + address.size() > kMaxText) {
      pieces.push_back(prefix + piece);
      piece.clear();
    }
    piece += " " + address;
  }
  if (!piece.empty()) pieces.push_back(prefix + piece);
  return true;
}

}  // namespace

std::string CompileConfig(ConfigRun& ctx, const std::string& path) {
  // Messages name the files as written, with their directory; the
  // configuration is found whatever the case of its name on disk.
  const std::string configPath = ResolveCaseInsensitive(SlashPath(path));
  // Only a regular file is a configuration (TextFileReader refuses a
  // directory, a pipe or a device).
  TextFileReader file;
  if (!file.Open(configPath, kLongestConfigLine)) {
    // A directory is refused as no plain file; the system's words for that
    // say what it is.
    const int error = DirectoryExists(configPath) ? 100 + EISDIR : file.Error();
    return ctx.catalogue.Text(154) + " " + path + ReasonText(error);
  }
  const std::string cannotOpen = ctx.catalogue.Text(154) + " " + path;
  const std::string binName = std::string(kProductName) + ".bin";
  const std::string cannotWrite = ctx.catalogue.Text(158) + " " + ctx.run.homeDirectory + binName;
  // The compiled form holds the packet password: only the owner may read
  // it. It is written under a new name and renamed into place when whole.
  // A run that only checks the configuration keeps it in memory.
  const bool toFile = !ctx.config.compiledInMemory;
  TemporaryFile out;
  if (toFile) {
    if (int err = out.Create(ctx.run.homeDirectory, ".qorva-bin-", 0600); err != 0)
      return cannotWrite + ReasonText(err);
  }
  ctx.diagnostics.ShowLine(std::string("[") + kCheckMark + "] " + ctx.catalogue.Text(155) + " " + path);
  std::string image;
  Compiler compiler(ctx, image);
  std::string line;
  std::vector<std::string> pieces;
  for (int lineNumber = 1; file.ReadLine(line); ++lineNumber) {
    pieces.clear();
    if (line.size() > kMaxText && SplitLinksLine(line, pieces)) {
      // A list of links cut at 255 characters would end inside an address
      // ("2:5030/12345" read as "2:5030/12"): it is split between two.
      const std::string text = "Line " + IntToText(lineNumber) + " of " + path + ": links longer than " +
                               IntToText(static_cast<int64_t>(kMaxText)) + " characters, read as " +
                               IntToText(static_cast<int64_t>(pieces.size())) + " lines";
      ctx.diagnostics.ShowLine("[?] " + text);
      ctx.diagnostics.Note(2, text);
      for (const std::string& piece : pieces) compiler.Line(piece, lineNumber);
      continue;
    }
    // Any other line is read up to 255 characters, as every input is.
    if (line.size() > kMaxText) line.resize(kMaxText);
    compiler.Line(line, lineNumber);
  }
  image += '\0';
  // A configuration that could not be read to its end would leave settings
  // out without a word; the run ends instead.
  if (file.Failed()) return cannotOpen + ReasonText(file.Error());
  if (!toFile) {
    ctx.config.compiledImage = std::move(image);
    return {};
  }
  int err = out.Write(image);
  if (err == 0) err = out.Commit(ctx.run.homeDirectory + binName);
  return err == 0 ? std::string() : cannotWrite + ReasonText(err);
}

}  // namespace qorva

namespace qorva {

namespace {

// Which section number supplied the first record of `nodes` or `topkt`:
// only records of that section number add to the text.
struct AppendMark {
  int section = -1;
  bool Accepts(int recordSection) {
    if (section < 0) section = recordSection;
    return section == recordSection;
  }
};

}  // namespace

void ReadCompiledConfig(ConfigRun& ctx, int section) {
  ConfigState& config = ctx.config;
  SectionSettings& s = config.settings;
  const uint8_t messageSize = s.messageSize;  // kept from the previous evaluation
  s = SectionSettings{};
  s.messageSize = messageSize;
  const bool firstRead = !config.firstReadDone;
  config.firstReadDone = true;

  std::string data;
  if (config.compiledInMemory) {
    data = config.compiledImage;
  } else {
    const std::string binPath = ResolveCaseInsensitive(ctx.run.homeDirectory + kProductName + ".bin");
    if (ReadWholeInput(binPath, data, std::numeric_limits<int64_t>::max()) != 0) return;
  }

  AppendMark nodesMark, topktMark, linksMark;
  bool postfilesStarted = false;
  bool twitinfoSeen = false;
  int logNumbers = 0;
  const auto byte = [&data](std::size_t at) { return static_cast<uint8_t>(data[at]); };
  std::size_t p = 0;
  // A record or argument cut short ends the reading: the file is written
  // by this program, so that only happens to a damaged file.
  while (p + 3 <= data.size() && byte(p) != 0) {
    const int keyword = byte(p);
    const int count = byte(p + 1);
    const int recordSection = byte(p + 2);
    p += 3;
    if (keyword > kKeywordCount) return;
    config.sectionSet.set(static_cast<std::size_t>(recordSection));
    const bool applies = recordSection == kGlobalSection || recordSection == section;
    const bool toCutlog = applies && firstRead && keyword == kKwCutlog;
    int recordNumbers = 0;
    if (applies && keyword == kKwPostfiles && !postfilesStarted) {
      postfilesStarted = true;
      s.postingList = {};
    }
    for (int i = 0; i < count; ++i) {
      if (p >= data.size()) return;
      const uint8_t kind = byte(p);
      std::string value;
      if (kind == kArgText) {
        if (p + 2 > data.size() || p + 2 + byte(p + 1) > data.size()) return;
        const std::string_view text(data.data() + p + 2, byte(p + 1));
        p += 2 + text.size();
        if (!applies) continue;
        value = Cut(ctx.expandSystemMacros(text, 0), kMaxText);
        if (toCutlog && i == 0) config.cutlogList.push_back({Cut(value, kCutlogNameMax), 0, 0});
      } else if (kind == kArgNumber) {
        if (p + 5 > data.size()) return;
        uint32_t raw = 0;
        for (int b = 0; b < 4; ++b) raw |= static_cast<uint32_t>(byte(p + 1 + b)) << (8 * b);
        p += 5;
        if (!applies) continue;
        const auto number = static_cast<int32_t>(raw);
        value = std::to_string(number);
        if (keyword == kKwLog && logNumbers < 2) {
          (logNumbers++ == 0 ? s.logOptions.firstNumber : s.logOptions.secondNumber) = number;
        }
        if (toCutlog && !config.cutlogList.empty() && recordNumbers < 2) {
          CutlogEntry& entry = config.cutlogList.back();
          (recordNumbers++ == 0 ? entry.firstNumber : entry.secondNumber) = number;
        }
      } else if (kind >= 1 && kind < kArgText) {
        const std::size_t position = p++;
        if (!applies) continue;
        if (!HasOptionWords(keyword)) {
          const std::string text = "Unknown type variable [" + std::to_string(section) + "] at " +
                                   HexText(static_cast<uint32_t>(position), 4) +
                                   "h: " + HexText(static_cast<uint32_t>(keyword), 2);
          ctx.diagnostics.ShowLine("[?] " + text);
          ctx.diagnostics.Note(2, text);
        } else {
          ApplyOption(ctx, keyword, kind & ~kJoinMark & 0x7F, (kind & kJoinMark) != 0);
        }
      } else {
        return;
      }
      std::string* text = SettingText(s, keyword);
      if (!text) continue;
      if (keyword == kKwNodes || keyword == kKwTopkt || keyword == kKwLinks) {
        AppendMark& mark = keyword == kKwNodes ? nodesMark : keyword == kKwTopkt ? topktMark : linksMark;
        // Values of the accepted section number are joined with blanks; a
        // list of links may be longer than a setting text.
        if (mark.Accepts(recordSection) && !value.empty()) {
          *text += (text->empty() ? "" : " ") + value;
          if (keyword != kKwLinks) CutInPlace(*text, kMaxText);
        }
        continue;
      }
      if (keyword == kKwTwitinfo && !twitinfoSeen) {
        twitinfoSeen = true;
        text->clear();
      }
      if (text->empty()) *text = value;
    }
  }
}

}  // namespace qorva
