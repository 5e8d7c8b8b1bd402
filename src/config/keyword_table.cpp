/*
 * Looks up keywords and option words in the keyword table and applies the results to the section
 * settings. Numbers are positions: a keyword is its row and an option its place in the row's list,
 * both from 1. The compiler turns words into these numbers, and the reader of the compiled form
 * hands them back to SettingText for text values and to ApplyOption for options. The case labels
 * and option numbers below must therefore follow the order of the table.
 */
#include "config/keyword_table.h"

#include "config/config_run.h"
#include "config/section_settings.h"
#include "core/diagnostics.h"
#include "core/text.h"

namespace qorva {

// The blank after the keyword must match too, so "to" passes over the rows of "topkt" and "total"
// and is found at row 31. An empty keyword gives 0.
int FindKeyword(std::string_view keyword) {
  for (int i = 0; i < kKeywordCount; ++i) {
    std::string_view row = kKeywordTable[static_cast<std::size_t>(i)];
    if (row.size() > keyword.size() && row.substr(0, keyword.size()) == keyword &&
        row[keyword.size()] == ' ') {
      return i + 1;
    }
  }
  return 0;
}

// The views point into the constant table and stay valid after the call. The row of "log" gives
// four templates: "@n", the option list, "@l" and "@l". A number outside the table gives none.
std::vector<std::string_view> KeywordTemplates(int keyword) {
  std::vector<std::string_view> templates;
  if (keyword < 1 || keyword > kKeywordCount) return templates;
  std::string_view row = kKeywordTable[static_cast<std::size_t>(keyword - 1)];
  std::size_t pos = row.find(' ');
  while (pos != std::string_view::npos) {
    std::size_t end = row.find(' ', pos + 1);
    templates.push_back(row.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1));
    pos = end;
  }
  return templates;
}

bool HasOptionWords(int keyword) {
  for (std::string_view t : KeywordTemplates(keyword)) {
    // Reading the first character needs non-empty templates, so table rows must have single blanks
    // and none at the end.
    if (t[0] != '@') return true;
  }
  return false;
}

int FindOptionWord(std::string_view list, std::string_view word) {
  const std::string lowered = LowerCase(word);
  int number = 1;
  std::size_t pos = 0;
  // The last word sets end to the list's size and pos one past it, which ends the loop.
  while (pos <= list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    if (LowerCase(list.substr(pos, end - pos)) == lowered) return number;
    ++number;
    pos = end + 1;
  }
  return 0;
}

// The pointer leads into the given settings, so callers can append to the text or replace it in
// place. A keyword such as "log", with both a text and options, is handled here and in
// ApplyOption.
std::string* SettingText(SectionSettings& s, int keyword) {
  switch (keyword) {
    case kKwLanguage: return &s.language;
    case kKwDirlist: return &s.dirlist;
    case kKwSelflog: return &s.selflog;
    case kKwLog: return &s.log;
    case kKwDisk: return &s.disk;
    case kKwNodes: return &s.nodes;
    case kKwPeriod: return &s.period;
    case kKwArea: return &s.area;
    case kKwAreapath: return &s.areapath;
    case kKwFrompkt: return &s.frompkt;
    case kKwFrommsgid: return &s.frommsgid;
    case kKwTopkt: return &s.topkt;
    case kKwFilelist: return &s.filelist;
    case kKwAliases: return &s.aliases;
    case kKwAddress: return &s.address;
    case kKwOutput: return &s.output;
    case kKwCharset: return &s.charset;
    case kKwZerocounter: return &s.zerocounter;
    case kKwIgnorefiles: return &s.ignorefiles;
    case kKwCutlog: return &s.cutlog;
    case kKwBackupdir: return &s.backupdir;
    case kKwTemplates: return &s.templates;
    case kKwFrom: return &s.from;
    case kKwTo: return &s.to;
    case kKwSubj: return &s.subj;
    case kKwOrigin: return &s.origin;
    case kKwPostfiles: return &s.postfiles;
    case kKwTearline: return &s.tearline;
    case kKwFlag: return &s.flag;
    case kKwTwitinfo: return &s.twitinfo;
    case kKwTHist: return &s.tHist;
    case kKwArchive: return &s.archive;
    case kKwBinkdconfig: return &s.binkdconfig;
    case kKwLinks: return &s.links;
    default: return nullptr;
  }
}

namespace {

void ApplyFilelistOption(FilelistOptions& f, int option) {
  // In the order of the option words: "hidearc" is 6 and sets hidearc here, then sizearc, four
  // places before it, below.
  bool* const flags[] = {&f.sizepkt, &f.sizearc, &f.sizetic, &f.sizefiles, &f.hidepkt,
                         &f.hidearc, &f.hidetic,  &f.hidefiles, &f.hideskipped};
  if (option < 1 || option > 9) return;
  *flags[option - 1] = true;
  // Hiding a file kind also gives its size line.
  if (option >= 5 && option <= 8) *flags[option - 5] = true;
}

// Takes the first entry whose kind is 0, which keeps the order of the configuration. When no entry
// is free, the posting is dropped.
void AppendPosting(SectionSettings& s, int kind, bool join) {
  for (PostingEntry& entry : s.postingList) {
    if (entry.kind == 0) {
      entry = {kind, join};
      return;
    }
  }
}

}  // namespace

// The option number comes from a file byte and can be up to 63, so each case that indexes or
// shifts by it checks the range first.
void ApplyOption(ConfigRun& ctx, int keyword, int option, bool join) {
  SectionSettings& s = ctx.config.settings;
  const bool isKind = option >= kReportTotal && option <= kReportLast;
  switch (keyword) {
    case kKwDirlist: s.dirlistNobackup = true; break;
    case kKwKill:
      if (isKind) s.kill.Kind(option) = true;
      break;
    case kKwSelflog:
      // These go to the self-log, not to the section settings, so the reset before each section's
      // reading does not clear them.
      if (option >= 1 && option <= 4) ctx.selfLog.level = option;
      if (option == 5) ctx.selfLog.keepCp866 = true;
      break;
    case kKwLog:
      if (option == 1) s.logOptions.cut = true;
      if (option == 2) s.logOptions.kill = true;
      // "renext" (3) stores 1 and "renlog" (4) stores 2.
      if (option == 3 || option == 4) s.logOptions.rename = option - 2;
      if (option == 5) s.logOptions.backup = true;
      if (option == 6) s.logOptions.rotated = true;
      break;
    case kKwDisk:
      if (option == 1 || option == 2) s.diskMode = option - 1;
      break;
    case kKwArea:
      // Each word has its own bit, and several add up: "pvt" (1) gives 0x0001, "urq" (16) gives
      // 0x8000.
      if (option >= 1 && option <= 16) s.areaAttributes |= static_cast<uint16_t>(1u << (option - 1));
      break;
    case kKwTotal: {
      // The filecps flag is shared with "summary": naming it under either keyword sets it for
      // both.
      bool* const flags[] = {&s.total.hidedetails, &s.total.hideexternals,
                             &s.total.hidefailures, &s.filecps, &s.total.protect};
      if (option >= 1 && option <= 5) *flags[option - 1] = true;
      break;
    }
    case kKwSummary: {
      bool* const flags[] = {&s.summary.hideexternals, &s.summary.hidefailures, &s.filecps,
                             &s.summary.protect};
      if (option >= 1 && option <= 4) *flags[option - 1] = true;
      break;
    }
    case kKwGraphic: {
      bool* const flags[] = {&s.graphic.wide, &s.graphic.fake, &s.graphic.space, &s.graphic.skip};
      if (option >= 1 && option <= 4) *flags[option - 1] = true;
      break;
    }
    case kKwFilelist: ApplyFilelistOption(s.filelistOptions, option); break;
    case kKwCps:
      if (option == 1) s.cps.reverse = true;
      // "avg", "max" and "min" store 0, 1 and 2; the last one read wins.
      if (option >= 2 && option <= 4) s.cps.mode = option - 2;
      if (option == 5) s.cps.addr = true;
      if (option == 6) s.cps.top = true;
      break;
    case kKwStatistics:
      // Numbers 1 to 8 agree with the report kinds, but "silent" is 11 here and 9 in the list of
      // "kill", hence the shift by 2 further down.
      if (option >= kReportTotal && option <= kReportMailer) s.statistics.Kind(option) = true;
      if (option == 9) s.statisticsRun = true;
      if (option == 10) s.multiline = true;
      // The later report words follow run and multiline in the list.
      if (option == 11 || option == 12) s.statistics.Kind(option - 2) = true;
      if (option == 13) s.html = true;
      break;
    case kKwAliases: s.aliases4d = true; break;
    case kKwSysop: s.sysop.wide = true; break;
    case kKwPostfiles:
      if (isKind) AppendPosting(s, option, join);
      break;
    default: break;
  }
}

}  // namespace qorva
