#include "app/config_check.h"

#include <cstdio>

#include "app/run_context.h"
#include "app/section_log.h"
#include "config/keyword_table.h"
#include "config/section_settings.h"
#include "core/console_charset.h"
#include "core/fixed_texts.h"
#include "core/open_log.h"
#include "core/text.h"
#include "logs/log_family.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "platform/streams.h"

namespace qorva {
namespace {

// The largest report file shown by --utf8; reports are far smaller.
constexpr int64_t kLargestReport = 64LL * 1024 * 1024;

// The option word of a report kind, as `statistics` and `postfiles` write it.
std::string ReportWord(int kind) {
  const std::vector<std::string_view> templates = KeywordTemplates(kKwKill);
  std::string_view list = templates.empty() ? std::string_view() : templates.front();
  for (int k = 1; !list.empty(); ++k) {
    const std::size_t comma = list.find(',');
    if (k == kind) return std::string(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return IntToText(kind);
}

class Checker {
 public:
  explicit Checker(RunContext& ctx) : ctx_(ctx) {}

  // One section: false when it names no log (it is then not listed).
  bool Section(int section, bool details) {
    ctx_.run.currentSection = section;
    EvaluateSection(ctx_, section);
    const SectionSettings& s = ctx_.config.settings;
    if (s.log.empty()) return false;
    const std::string path = ExpandPath(s.log);
    Line("[" + SectionLabel(section) + "] log " + path + (s.logOptions.rotated ? " rotated" : ""));
    if (!details) return true;
    Log(path);
    // Paths in full: the run may start elsewhere than this check.
    const std::string output =
        s.output.empty() ? SplitPath(path).directory : WithTrailingSlash(ExpandPath(SlashPath(s.output)));
    Line("    output " + output);
    if (!s.output.empty() && !DirectoryExists(output))
      Problem(ctx_.catalogue.Text(kTextOutputMissing) + " " + output + " (" + Where(section) + ")");
    Posting();
    Line("    archive " + (s.archive.empty() ? std::string("none") : s.archive));
    return true;
  }

  // The problems: those the reading of the configuration and the
  // evaluations gave, then those found here.
  int Summary() {
    std::vector<std::string> all = ctx_.console.Warnings();
    all.insert(all.end(), found_.begin(), found_.end());
    if (all.empty()) {
      Line(std::string("[") + kCheckMark + "] " + ctx_.catalogue.Text(kTextNoProblems));
      return ctx_.run.configProblem ? 5 : 0;
    }
    Line("[?] " + ctx_.catalogue.Text(kTextProblemsFound) + " " + IntToText(static_cast<int64_t>(all.size())));
    for (const std::string& text : all) Line("[?] " + text);
    return 5;
  }

 private:
  void Line(const std::string& text) { ctx_.console.WriteLine(text); }
  void Problem(const std::string& text) { found_.push_back(text); }
  std::string Where(int section) const {
    return ctx_.catalogue.Text(kTextSectionLower) + " " + SectionLabel(section);
  }

  // The log, or the members of its family, each opened for reading only
  // (a held log is not waited for here).
  void Log(const std::string& path) {
    const SectionSettings& s = ctx_.config.settings;
    std::vector<std::string> members;
    if (s.logOptions.rotated) {
      int skipped = 0;
      std::vector<std::string> refused;
      for (const LogMember& m : SectionLogFamily(s, path, ctx_.run.followLinks, ctx_.platform.Now(), skipped, refused))
        members.push_back(m.path);
      for (const std::string& text : refused) Problem("Rotated log " + text + ", not read");
      if (members.empty()) members.push_back(path);
    } else {
      members.push_back(path);
    }
    for (const std::string& member : members) {
      FileHandle file;
      const int error = OpenInput(member, file);
      if (s.logOptions.rotated) Line("    member " + member);
      if (error != 0) Problem(LogOpenErrorText(ctx_.catalogue, member, error));
    }
  }

  void Posting() {
    const SectionSettings& s = ctx_.config.settings;
    std::string reports;
    for (const PostingEntry& entry : s.postingList)
      if (entry.kind != 0) reports += (reports.empty() ? "" : ",") + ReportWord(entry.kind) + (entry.join ? "+" : "");
    if (s.area.empty() || s.frompkt.empty() || reports.empty()) {
      Line("    posting none");
      return;
    }
    const std::string packets = WithTrailingSlash(ExpandPath(s.areapath.empty() ? std::string(".") : s.areapath));
    Line("    posting " + reports + " to " + s.area + " from " + s.frompkt + " to " + s.topkt + ", packets in " +
         packets);
    if (!DirectoryExists(packets)) Problem(ctx_.catalogue.Text(kTextCannotWrite) + " " + packets + ": " + ErrorReason(2));
  }

  RunContext& ctx_;
  std::vector<std::string> found_;
};

}  // namespace

int CheckConfiguration(RunContext& ctx) {
  ctx.console.SetShown(Console::Shown::kAll);
  Checker checker(ctx);
  const bool details = ctx.run.checkOnly;
  // -n and -s replace the set while sections are evaluated; it is read
  // afresh for every number, as the run does.
  for (int section = 0; section <= kGlobalSection; ++section)
    if (ctx.config.sectionSet.test(static_cast<std::size_t>(section))) checker.Section(section, details);
  if (details) return checker.Summary();
  // The list names the mistakes it met, without the check's summary.
  for (const std::string& text : ctx.console.Warnings()) ctx.console.WriteLine("[?] " + text);
  return ctx.run.configProblem ? 5 : 0;
}

int ShowReportInUtf8(RunContext& ctx, const std::string& path) {
  std::string data;
  int error = 0;
  if (path == "-") {
    // Standard input, for a packet's text through tr or a message through
    // strings.
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) {
      data.append(block, got);
      if (static_cast<int64_t>(data.size()) > kLargestReport) break;
    }
  } else {
    error = path.empty() ? 2 : ReadWholeInput(ResolveCaseInsensitive(SlashPath(path)), data, kLargestReport);
  }
  if (error != 0) {
    ctx.console.WriteError(ctx.catalogue.Text(kTextCannotRead) + " " + path + ": " + ErrorReason(error));
    return 1;
  }
  const ConsoleCharset utf8 = ConsoleCharset::ForCodeset("UTF-8");
  std::string out;
  out.reserve(data.size() + data.size() / 2);
  utf8.Convert(data, out);
  if (std::FILE* stream = ctx.console.Stream()) {
    WriteToStream(stream, out);
    FlushStream(stream);
  }
  return 0;
}

}  // namespace qorva
