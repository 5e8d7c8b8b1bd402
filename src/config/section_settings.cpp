#include "config/section_settings.h"

#include <algorithm>

#include "config/address.h"
#include "config/compiled_config.h"
#include "config/config_run.h"
#include "config/period.h"
#include "core/calendar.h"
#include "core/diagnostics.h"
#include "core/download_list.h"
#include "core/download_mark.h"
#include "core/fatal.h"
#include "core/fixed_texts.h"
#include "core/run_state.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

bool& ReportSwitches::Kind(int kind) {
  switch (kind) {
    case kReportTotal: return total;
    case kReportSummary: return summary;
    case kReportGraphic: return graphic;
    case kReportFilelist: return filelist;
    case kReportCps: return cps;
    case kReportDisk: return disk;
    case kReportSysop: return sysop;
    case kReportSilent: return silent;
    case kReportFailures: return failures;
    default: return mailer;
  }
}

bool ReportSwitches::Kind(int kind) const {
  return kind >= kReportTotal && kind <= kReportLast &&
         const_cast<ReportSwitches*>(this)->Kind(kind);
}

namespace {

// `-n`: only the listed sections are processed; fewer than two numbers
// switch `multiline` off.
void SelectSections(ConfigRun& ctx, const std::string& list) {
  ConfigState& config = ctx.config;
  config.sectionSet.reset();
  int count = 0;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(pos, end - pos);
    int32_t number = StrToInt(item);
    if (number < 0 || number > kMaxSectionNumber) {
      // Every evaluation applies the list again; the warning is shown once.
      if (ctx.run.firstEvaluation) {
        const std::string text = ctx.catalogue.Text(128) + ": " + item;
        ctx.diagnostics.ShowLine("[?] " + text);
        ctx.diagnostics.Note(2, text);
      }
      number = 0;
    }
    config.sectionSet.set(static_cast<std::size_t>(number));
    ++count;
    pos = end + 1;
  }
  if (count < 2) config.settings.multiline = false;
}

// The command-line options, checked by the driver, override the
// configuration on every evaluation.
void ApplyCommandLine(ConfigRun& ctx) {
  SectionSettings& s = ctx.config.settings;
  for (const CommandOption& option : ctx.run.options) {
    const std::string& value = option.value;
    switch (option.letter) {
      case 'g':
        for (char c : value) {
          if (LowerChar(c) == 'f') s.graphic.fake = true;
          if (LowerChar(c) == 'r') s.graphic.wide = false;
          if (LowerChar(c) == 'w') s.graphic.wide = true;
        }
        break;
      case 'l': s.language = Cut(value, kMaxText); break;
      case 'm': s.multiline = true; break;
      case 'n': SelectSections(ctx, value); break;
      case 'p': ParsePeriod(ctx, value, "-p"); break;
      case 'q': s.area.clear(); break;
      case 's':
        s.log = Cut(value, kMaxText);
        ctx.config.sectionSet.reset();
        ctx.config.sectionSet.set(0);
        break;
      case 'x': ctx.selfLog.level = 4; break;
      case 'z':
        for (char c : value.empty() ? std::string("ts") : value) {
          if (LowerChar(c) == 't') s.total.protect = true;
          if (LowerChar(c) == 's') s.summary.protect = true;
        }
        break;
      default: break;  // -c and -d are the driver's
    }
  }
}

// Message size in KB from the `postfiles` number. 0 and no number at all
// mean 12; a negative number also gives 12 and a number above 255 the
// largest size, 255, since the size is kept in one byte.
void FixMessageSize(SectionSettings& s) {
  if (!s.postfiles.empty()) {
    const int32_t size = StrToInt(s.postfiles);
    s.messageSize = static_cast<uint8_t>(size < 0 ? 0 : std::min<int32_t>(size, 255));
  }
  if (s.messageSize == 0) s.messageSize = 12;
}

// Parses a posting address and rewrites it in its normal form, whole (a
// five-digit point does not fit the 16 characters of the shown form); a bad
// one ends the run with entry 125.
void NormaliseSender(ConfigRun& ctx, std::string& text) {
  const ParsedAddress parsed = ParseAddress(ctx.config, text, AddressMode::kPlain);
  if (!parsed.ok()) FatalError(ctx.diagnostics, 125);
  text = WholeAddressText(ctx, parsed.address, false, false);
}

// A posting set-up missing one of its two halves posts nothing; it is
// named (once per run), and the exit code says the configuration needs the
// sysop. -q clears `area` on purpose and says nothing; a section without a
// log (the global lines of a station whose sections name the logs) posts
// nothing of its own.
void WarnHalfPosting(ConfigRun& ctx) {
  const SectionSettings& s = ctx.config.settings;
  if (s.area.empty() == s.frompkt.empty() || s.log.empty()) return;
  for (const CommandOption& option : ctx.run.options)
    if (option.letter == 'q') return;
  const bool posting = std::any_of(s.postingList.begin(), s.postingList.end(),
                                   [](const PostingEntry& e) { return e.kind != 0; });
  if (!posting) return;
  const MessageCatalogue& cat = ctx.catalogue;
  const std::string text = s.area.empty()
                               ? "frompkt " + s.frompkt + " " + cat.Text(kTextIsSetBut) + " area " + cat.Text(kTextNothingPosted)
                               : "area " + s.area + " " + cat.Text(kTextIsSetBut) + " frompkt " + cat.Text(kTextNothingPosted);
  ctx.run.configProblem = true;
  std::vector<std::string>& given = ctx.config.postingWarnings;
  if (std::find(given.begin(), given.end(), text) != given.end()) return;
  given.push_back(text);
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(2, text);
}

void FixPostingAddresses(ConfigRun& ctx) {
  SectionSettings& s = ctx.config.settings;
  if (s.area.empty() || s.frompkt.empty()) {
    WarnHalfPosting(ctx);
    s.postingList = {};
    return;
  }
  static const CharSet kWordEnd = MakeCharSet(" \t;");
  std::size_t pos = 0;
  const std::string topkt = s.topkt;
  s.topkt = NextWord(topkt, pos, kWordEnd);
  if (pos > 0 && pos <= topkt.size() && (topkt[pos - 1] == ' ' || topkt[pos - 1] == '\t')) {
    s.packetPassword = NextWord(topkt, pos, kWordEnd);
  }
  s.netmail = LowerCase(s.area).find("netmail") != std::string::npos;
  NormaliseSender(ctx, s.frompkt);
  if (s.frommsgid.empty()) {
    s.frommsgid = s.frompkt;
  } else {
    NormaliseSender(ctx, s.frommsgid);
  }
  if (s.netmail) s.frommsgid = s.frompkt;
  const ParsedAddress to = ParseAddress(ctx.config, s.topkt, AddressMode::kPlain);
  if (!to.ok()) {
    if (s.netmail) FatalError(ctx.diagnostics, 126);
    s.topkt = s.frompkt;
  }
  if (s.topkt != s.frompkt) s.topkt = WholeAddressText(ctx, to.address, true, false);
  if (s.from.empty()) s.from = kProductName;
  if (s.origin.empty()) s.origin = ctx.catalogue.Text(8);
  if (s.to.empty()) s.to = s.netmail ? "SysOp" : "All";
  if (s.subj.empty()) s.subj = ctx.catalogue.Text(7);
}

// Only reports that are made can be posted or deleted; the cps, sysop and
// mailer reports need the tables the summary report builds.
void FixReportSwitches(SectionSettings& s) {
  for (PostingEntry& entry : s.postingList) {
    if (!s.statistics.Kind(entry.kind)) entry = {};
  }
  for (int kind = kReportTotal; kind <= kReportLast; ++kind) {
    if (!s.statistics.Kind(kind)) s.kill.Kind(kind) = false;
  }
  if ((s.statistics.cps || s.statistics.sysop || s.statistics.mailer) && !s.statistics.summary) {
    s.statistics.summary = true;
    s.kill.summary = true;
  }
}

void FixDefaultAddress(ConfigState& config) {
  config.defaultAddress = FtnAddress{2, 0, 0, 0};
  const std::string& address = config.settings.address;
  if (!address.empty() && address[0] >= '0' && address[0] <= '9') {
    const ParsedAddress parsed = ParseAddress(config, address, AddressMode::kPlain);
    if (parsed.ok()) config.defaultAddress = parsed.address;
  }
}

void PrepareDownloadBookkeeping(ConfigRun& ctx, int section) {
  RunState& run = ctx.run;
  run.downloadMark =
      ReadDownloadMark(ResolveCaseInsensitive(run.homeDirectory + kProductName + ".Dlc"), section);
  if (run.downloadListOpen) return;
  run.downloadListPath = ResolveCaseInsensitive(run.homeDirectory + kProductName + ".Lst");
  // The scan appends to the list by name; here it is made sure that it can
  // (created exclusively when missing, never through a link).
  run.downloadListOpen = OpenDownloadList({ctx.diagnostics, ctx.run});
}

}  // namespace

void EvaluateSection(ConfigRun& ctx, int section) {
  ConfigState& config = ctx.config;
  SectionSettings& s = config.settings;
  ReadCompiledConfig(ctx, section);  // starts from the default period and column factor
  if (s.multiline && s.graphic.skip) ++ctx.run.emptyLogs;
  if (!s.period.empty()) ParsePeriod(ctx, s.period, "period ");
  ApplyCommandLine(ctx);
  if (s.graphic.wide) s.graphicFactor = 3;
  FixMessageSize(s);
  if (!s.areapath.empty()) s.areapath = WithTrailingSlash(SlashPath(s.areapath));
  // Empty stays empty: the templates are then looked up in the home
  // directory and beside the program (TemplateFileName).
  s.templates = WithTrailingSlash(SlashPath(s.templates));
  // The default address completes the posting addresses, so it is the
  // section's own before they are read.
  FixDefaultAddress(config);
  FixPostingAddresses(ctx);
  FixReportSwitches(s);
  if (s.nodes.empty()) s.nodes = "*:*/*.*";
  if (s.zerocounter.size() < 2 || s.zerocounter.size() > 6) s.zerocounter = "[00]";
  if (ctx.run.firstEvaluation) {
    ctx.firstSettingsReady();
    ctx.run.firstEvaluation = false;
  }
  EvaluatePeriod(s, ctx.platform.Now());
  // A run that writes nothing opens no download list.
  if (!s.dirlist.empty() && !ctx.run.checkOnly && !ctx.run.listOnly) PrepareDownloadBookkeeping(ctx, section);
}

}  // namespace qorva
