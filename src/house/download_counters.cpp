#include "house/download_counters.h"

#include <set>
#include <string_view>

#include "core/console.h"
#include "core/diagnostics.h"
#include "core/download_list.h"
#include "core/text.h"
#include "house/directory_list.h"
#include "house/files_bbs.h"
#include "house/house_run.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

constexpr int kEntryUpdatingCounters = 150;
constexpr std::size_t kNameWidth = 12;
constexpr const char* kDefaultCounter = "[00]";

std::string Padded(const std::string& name) {
  return name.size() >= kNameWidth ? name : name + std::string(kNameWidth - name.size(), ' ');
}

// A counter text that holds no digit in its first word could never be
// raised; the default counter stands in for it.
std::string_view UsableCounter(std::string_view zerocounter) {
  for (char c : zerocounter) {
    if (c == ' ' || c == '\t') break;
    if (c >= '0' && c <= '9') return zerocounter;
  }
  return kDefaultCounter;
}

bool Exists(const std::string& path) {
  FileStatus status;
  return GetFileStatus(path, status) == 0;
}

// The directory a served file's Files.Bbs is in, or empty. A path from the
// log names its directory, which the log reading has lower-cased: a
// configured directory of the same name in other case stands for it. A
// directory that does not exist here (a DOS path from the log) is looked
// up by the file's name like a bare name.
std::string DirectoryOf(const std::string& served, const std::string& name,
                        const std::vector<std::string>& directories) {
  std::string directory = SlashPath(SplitPath(served).directory);
  if (!directory.empty()) {
    if (DirectoryExists(directory)) return directory;
    for (const std::string& d : directories)
      if (LowerCase(d) == LowerCase(directory)) return d;
  }
  for (const std::string& d : directories)
    if (Exists(ResolveCaseInsensitive(d + name))) return d;
  return {};
}

}  // namespace

bool UpdateDownloadCounters(HouseRun& ctx) {
  const SectionSettings& s = ctx.config.settings;
  if (s.dirlist.empty()) return true;
  const std::string& title = ctx.catalogue.Text(kEntryUpdatingCounters);
  ctx.diagnostics.ShowLine(std::string("[") + kCheckMark + "] " + title);
  ctx.diagnostics.Note(2, title);
  const std::vector<std::string> directories = BuildDirectoryList(ctx, s.dirlist);
  const std::string_view counter = UsableCounter(s.zerocounter);
  // A progress line redrawn in place on a terminal; elsewhere one line per
  // file in its final state.
  const bool terminal = ctx.platform.StdoutIsTerminal();

  // The list is worked off from where an earlier run stopped; each name is
  // marked done as soon as its counter was raised, so a stop at any point
  // neither loses a count nor raises one twice.
  DownloadListWork list({ctx.diagnostics, ctx.run});
  const bool opened = list.Open();
  std::string served;
  std::set<std::string> cleaned;
  while (opened && list.Next(served)) {
    ctx.diagnostics.Poll();
    const PathParts parts = SplitPath(served);
    const std::string name = parts.name + parts.extension;
    if (name.empty()) {
      list.Done();
      continue;
    }
    if (terminal) {
      ctx.diagnostics.Show("\r[ ] " + Padded(name));
      ctx.diagnostics.Flush();
    }
    const std::string directory = DirectoryOf(served, name, directories);
    if (directory.empty()) {
      ctx.diagnostics.Note(3, "? " + name + " not found");
      if (terminal) {
        ctx.diagnostics.Show(" ?:" + Padded(name));
        ctx.diagnostics.Flush();
      } else {
        ctx.diagnostics.ShowLine("[ ] " + Padded(name) + " ?:" + Padded(name));
      }
      list.Done();
      continue;
    }
    const std::string filesBbs = directory + "Files.Bbs";
    if (terminal) {
      ctx.diagnostics.Show(std::string("\r[") + kCheckMark);
      ctx.diagnostics.Flush();
    } else {
      // Written once per download: the line says what was done and where.
      ctx.diagnostics.ShowLine(std::string("[") + kCheckMark + "] " + name + ": download counted in " +
                               ResolveCaseInsensitive(filesBbs));
    }
    // The temporaries of a run killed while it rewrote a list of this
    // directory go first, once a run.
    if (cleaned.insert(directory).second) RemoveStaleTemporaries(directory);
    if (!list.AlreadyCounted(ResolveCaseInsensitive(filesBbs)))
      UpdateFilesBbs(ctx, filesBbs, name, counter, s.dirlistNobackup,
                     [&list](const FileStatus& written) { list.Pending(written); });
    list.Done();
  }
  if (terminal) {
    ctx.diagnostics.Show("\r" + std::string(32, ' ') + "\r");
    ctx.diagnostics.Flush();
  }
  ctx.diagnostics.Note(2, "Done");
  if (opened && !list.Failed()) list.Finish();
  return opened && !list.Failed();
}

}  // namespace qorva
