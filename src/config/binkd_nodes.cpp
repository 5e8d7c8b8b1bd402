#include "config/binkd_nodes.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "config/config_state.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/files.h"

namespace qorva {

namespace {

constexpr int kMaxIncludeDepth = 8;
// binkd's own lines are short; a longer one is cut, never kept whole.
constexpr std::size_t kMaxConfigLine = 4096;

struct Reader {
  const ConfigState& config;
  ExpectedLinks& links;
  std::vector<std::string> open;  // files being read, outermost first
  std::set<std::string> seen;     // identities of the files met
  int64_t lines = 0;              // read in all files
  bool stopped = false;           // over the bounds
  int zone = 0;                   // of binkd's first `address`, 0 until met

  void Add(std::string_view word) {
    std::string text(word);
    // A node of the main zone may be written without it.
    if (zone > 0 && text.find(':') == std::string::npos && text.find('/') != std::string::npos) {
      // With zone 2, "5020/12" becomes "2:5020/12".
      text = std::to_string(zone) + ":" + text;
    }
    const ParsedAddress parsed = ParseAddress(config, text, AddressMode::kPlain);
    if (parsed.ok() && parsed.address.zone >= 1) {
      links.addresses.push_back(parsed.address);
    } else {
      links.badWords.push_back(std::string(word));
    }
  }

  // Whether `path` was read before (a loop, or a file included twice),
  // by its identity where it has one, else by its name; else it is noted.
  bool SeenBefore(const std::string& path) {
    FileStatus status;
    const std::string key = GetFileStatus(path, status) == 0
                                ? std::to_string(status.device) + ":" + std::to_string(status.inode)
                                : "name:" + path;
    return !seen.insert(key).second;
  }

  // Over the bounds: nothing more is read, and one warning says where it
  // stopped.
  void Stop(const std::string& where) {
    stopped = true;
    links.warnings.push_back("more than " + std::to_string(kMaxBinkdFiles) + " files or " +
                             std::to_string(kMaxBinkdLines) + " lines, " + where);
  }

  bool File(const std::string& path) {
    if (static_cast<int>(open.size()) >= kMaxIncludeDepth) {
      links.failure = "includes more than " + std::to_string(kMaxIncludeDepth) + " deep at " + path;
      return false;
    }
    if (stopped || SeenBefore(path)) return true;
    if (static_cast<int>(seen.size()) > kMaxBinkdFiles || lines >= kMaxBinkdLines) {
      Stop("not read: " + path);
      return true;
    }
    TextFileReader reader;
    if (!reader.Open(path, kMaxConfigLine)) {
      links.failure = "can't open " + path;
      return false;
    }
    open.push_back(path);
    static const CharSet kBlanks = MakeCharSet(" \t");
    std::string line;
    bool ok = true;
    while (ok && reader.ReadLine(line)) {
      if (stopped) break;
      if (++lines > kMaxBinkdLines) {
        Stop("the rest not read: " + path);
        break;
      }
      line.resize(std::min(line.size(), line.find('#')));
      std::size_t p = 0;
      const std::string keyword = LowerCase(NextWord(line, p, kBlanks));
      if (keyword == "node") {
        const std::string word = NextWord(line, p, kBlanks);
        if (!word.empty()) Add(word);
      } else if (keyword == "address" && zone == 0) {
        const std::string word = NextWord(line, p, kBlanks);
        const std::size_t colon = word.find(':');
        if (colon != std::string::npos) zone = StrToInt(word.substr(0, colon));
        if (zone < 0) zone = 0;
      } else if (keyword == "include") {
        std::string name = NextWord(line, p, kBlanks);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (name.empty()) continue;
        std::string target = name;
        if (name[0] != '/') {
          const std::size_t slash = path.rfind('/');
          const std::string beside = slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
          target = FileExists(beside) ? beside : name;
        }
        ok = File(target);
      }
    }
    if (ok && reader.Failed()) {
      links.failure = "can't read " + path;
      ok = false;
    }
    open.pop_back();
    return ok;
  }
};

}  // namespace

ExpectedLinks ReadExpectedLinks(const ConfigState& config) {
  ExpectedLinks links;
  Reader reader{config, links, {}, {}, 0, false, 0};
  const SectionSettings& s = config.settings;
  if (!s.binkdconfig.empty()) reader.File(s.binkdconfig);
  static const CharSet kSeparators = MakeCharSet(" \t,");
  std::size_t p = 0;
  reader.zone = 0;
  while (p < s.links.size()) {
    const std::string word = NextWord(s.links, p, kSeparators);
    if (!word.empty()) reader.Add(word);
  }
  std::sort(links.addresses.begin(), links.addresses.end(),
            [](const FtnAddress& a, const FtnAddress& b) {
              return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
            });
  links.addresses.erase(std::unique(links.addresses.begin(), links.addresses.end()), links.addresses.end());
  return links;
}

}  // namespace qorva
