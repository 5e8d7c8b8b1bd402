/*
 * Turns the argument list held in the run context into options and a few run settings, in one pass
 * from left to right. A letter is first checked for being known and not repeated, then its value
 * is settled and applied, and last the option joins the list. Wrong sub-letters only warn, while
 * the other mistakes go to the fatal calls. The version check reads the same arguments and changes
 * nothing.
 */
#include "core/command_line.h"

#include <string>

#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "platform/files.h"

namespace qorva {
namespace {

constexpr int kEntryHelpHeading = 137;
constexpr int kEntryTwice = 119;
constexpr int kEntryUnknown = 124;
constexpr int kEntryUnknownSub = 127;
constexpr int kEntryConfigMissing = 154;

constexpr std::string_view kKnownLetters = "cdglmnpqsxz";
constexpr std::string_view kValueLetters = "clnps";  // may take the next argument as value

// The sub-letters each letter-list option knows.
std::string_view SubLetters(char letter) {
  switch (letter) {
    case 'd': return "ckw";
    case 'g': return "frw";
    case 'z': return "ts";
    default: return {};
  }
}

// The console keeps the text behind "[?] " as its last warning, and the same text is queued in the
// run state for the self-log.
void WarnSubLetter(RunContext& ctx, char letter, char sub) {
  std::string text = ctx.catalogue.Text(kEntryUnknownSub) + UpperChar(letter) + ": " + UpperChar(sub);
  ctx.console.WriteLine("[?] " + text);
  ctx.run.pendingSelfLogLines.push_back(text);
}

void ApplyDisplayLetters(RunContext& ctx, std::string_view letters) {
  for (char sub : letters) {
    switch (LowerChar(sub)) {
      case 'c': ctx.run.lowerCaseUnits = true; break;
      case 'k': ctx.run.kilo = 1000; break;
      case 'w': ctx.run.noExtendedFreeSpace = true; break;
      default: break;
    }
  }
}

// The configuration path: "\" read as "/", the final name lower-cased and
// then found whatever its case on disk.
std::string ConfigPathFrom(std::string_view value) {
  std::string path = SlashPath(value);
  std::size_t slash = path.rfind('/');
  // For "conf/Main.Ctl" the slash is at 4, so the name starts at 5 and becomes "main.ctl"; without
  // a slash the whole path is the name.
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  path = path.substr(0, nameStart) + LowerCase(std::string_view(path).substr(nameStart));
  return ResolveCaseInsensitive(path);
}

}  // namespace

// Has to be asked before ParseCommandLine, which would refuse "--version" as the unknown letter
// "-".
bool WantsVersionOnly(const RunContext& ctx) {
  for (const std::string& arg : ctx.run.args)
    if (arg == "--version") return true;
  return false;
}

void ParseCommandLine(RunContext& ctx) {
  RunState& run = ctx.run;
  run.options.clear();
  // Indexed by the lower-cased letter, so "-D" after "-d" counts as a repeat.
  bool seen[256] = {};
  const std::vector<std::string>& args = run.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only "-" starts an option; an argument starting with "/" is a path.
    if (arg.empty() || arg[0] != '-') continue;
    if (arg == "--help") FatalError(ctx, kEntryHelpHeading);
    char letter = arg.size() > 1 ? LowerChar(arg[1]) : '\0';
    if (letter == '?' || letter == 'h') FatalError(ctx, kEntryHelpHeading);
    std::string shown = letter == '\0' ? std::string() : std::string(1, UpperChar(letter));
    // A bare "-" must not get past this check: substr(2) below throws on a one-character argument.
    if (letter == '\0' || kKnownLetters.find(letter) == std::string_view::npos)
      FatalText(ctx, ctx.catalogue.Text(kEntryUnknown) + " -" + shown);
    unsigned char key = static_cast<unsigned char>(letter);
    if (seen[key]) FatalText(ctx, ctx.catalogue.Text(kEntryTwice) + " -" + shown);
    seen[key] = true;

    CommandOption option{letter, arg.substr(2)};
    // "-cmy.ctl" carries its value itself; for "-c my.ctl" the next argument is taken and i moves
    // past it. An argument starting with "-" is left to be an option of its own.
    if (option.value.empty() && kValueLetters.find(letter) != std::string_view::npos &&
        i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-')
      option.value = args[++i];

    std::string_view known = SubLetters(letter);
    if (!known.empty()) {
      for (char sub : option.value)
        if (known.find(LowerChar(sub)) == std::string_view::npos) WarnSubLetter(ctx, letter, sub);
    }
    if (letter == 'd') ApplyDisplayLetters(ctx, option.value);
    if (letter == 'c') {
      if (option.value.empty()) FatalText(ctx, ctx.catalogue.Text(kEntryConfigMissing));
      run.configPath = ConfigPathFrom(option.value);
    }
    run.options.push_back(std::move(option));
  }
}

}  // namespace qorva
