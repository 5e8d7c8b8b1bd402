#include "app/command_line.h"

#include <string>

#include "app/run_context.h"
#include "app/run_fatal.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/self_log.h"
#include "core/text.h"

namespace qorva {
namespace {

constexpr int kEntryTwice = 119;
constexpr int kEntryUnknown = 124;
constexpr int kEntryUnknownSub = 127;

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

void WarnSubLetter(RunContext& ctx, char letter, char sub) {
  std::string text = ctx.catalogue.Text(kEntryUnknownSub) + UpperChar(letter) + ": " + UpperChar(sub);
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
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

// The setting a long export option fills, or nullptr for another argument.
std::string* ExportOption(RunState& run, const std::string& arg) {
  auto named = [&arg](std::string_view name) {
    return arg.compare(0, name.size(), name) == 0 && (arg.size() == name.size() || arg[name.size()] == '=');
  };
  if (named("--export")) return &run.exportFormat;
  if (named("--what")) return &run.exportWhat;
  return nullptr;
}

// The long options that change what a run does without a value of their
// own; false for another argument.
bool RunModeOption(RunState& run, const std::string& arg) {
  if (arg == "--check") {
    run.checkOnly = true;
  } else if (arg == "--list") {
    run.listOnly = true;
  } else if (arg == "--quiet") {
    run.quiet = true;
  } else if (arg == "--all-time") {
    run.exportAllTime = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ReadRunModes(RunContext& ctx) {
  for (const std::string& arg : ctx.run.args) RunModeOption(ctx.run, arg);
}

bool WantsUtf8File(const RunContext& ctx, std::string& file) {
  const std::vector<std::string>& args = ctx.run.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].compare(0, 7, "--utf8=") == 0) {
      file = args[i].substr(7);
      return true;
    }
    if (args[i] == "--utf8") {
      file = i + 1 < args.size() ? args[i + 1] : std::string();
      return true;
    }
  }
  return false;
}

bool WantsExport(const RunContext& ctx) {
  for (const std::string& arg : ctx.run.args)
    if (arg.compare(0, 8, "--export") == 0) return true;
  return false;
}

bool WantsVersionOnly(const RunContext& ctx) {
  for (const std::string& arg : ctx.run.args)
    if (arg == "--version") return true;
  return false;
}

void ParseCommandLine(RunContext& ctx) {
  RunState& run = ctx.run;
  run.options.clear();
  bool seen[256] = {};
  const std::vector<std::string>& args = run.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only "-" starts an option; an argument starting with "/" is a path.
    if (arg.empty() || arg[0] != '-') continue;
    // "--help" is the request POSIX tools answer with exit code 0; the
    // short forms keep their exit code 1.
    if (arg == "--help") ShowHelp(ctx, 0);
    if (RunModeOption(run, arg)) continue;
    // "--export=FORMAT" and "--what=KIND" (or with the value as the next
    // argument) ask for an export of the archive.
    if (std::string* value = ExportOption(run, arg)) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        *value = arg.substr(equals + 1);
      } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        *value = args[++i];
      }
      if (value->empty()) FatalText(ctx, ctx.catalogue.Text(kTextMissingValue) + " " + arg);
      continue;
    }
    // A long option other than these is named whole.
    if (arg.size() > 2 && arg[1] == '-' && arg != "--version") FatalText(ctx, ctx.catalogue.Text(kEntryUnknown) + " " + arg);
    char letter = arg.size() > 1 ? LowerChar(arg[1]) : '\0';
    if (letter == '?' || letter == 'h') ShowHelp(ctx, 1);
    std::string shown = letter == '\0' ? std::string() : std::string(1, UpperChar(letter));
    if (letter == '\0' || kKnownLetters.find(letter) == std::string_view::npos)
      FatalText(ctx, ctx.catalogue.Text(kEntryUnknown) + " -" + shown);
    unsigned char key = static_cast<unsigned char>(letter);
    if (seen[key]) FatalText(ctx, ctx.catalogue.Text(kEntryTwice) + " -" + shown);
    seen[key] = true;

    CommandOption option{letter, arg.substr(2)};
    if (option.value.empty() && kValueLetters.find(letter) != std::string_view::npos &&
        i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-')
      option.value = args[++i];

    std::string_view known = SubLetters(letter);
    if (!known.empty()) {
      for (char sub : option.value)
        if (known.find(LowerChar(sub)) == std::string_view::npos) WarnSubLetter(ctx, letter, sub);
    }
    if (letter == 'd') ApplyDisplayLetters(ctx, option.value);
    // The configuration file keeps the name as written, so that messages
    // show it so; it is found whatever the case of its name on disk.
    if (letter == 'c') {
      if (option.value.empty()) FatalText(ctx, ctx.catalogue.Text(kTextMissingValue) + " -" + shown);
      run.configPath = option.value;
    }
    run.options.push_back(std::move(option));
  }
}

}  // namespace qorva
