#include "house/download_counters.h"

#include <string_view>

#include "app/run_context.h"
#include "core/download_list.h"
#include "core/run_stop.h"
#include "core/text.h"
#include "house/directory_list.h"
#include "house/files_bbs.h"
#include "platform/files.h"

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

bool UpdateDownloadCounters(RunContext& ctx) {
  const SectionSettings& s = ctx.config.settings;
  if (s.dirlist.empty()) return true;
  const std::string& title = ctx.catalogue.Text(kEntryUpdatingCounters);
  ctx.console.WriteLine(std::string("[") + kCheckMark + "] " + title);
  SelfLogWrite(ctx, 2, title);
  const std::vector<std::string> directories = BuildDirectoryList(ctx, s.dirlist);
  const std::string_view counter = UsableCounter(s.zerocounter);
  // A progress line redrawn in place on a terminal; elsewhere one line per
  // file in its final state.
  const bool terminal = ctx.platform.StdoutIsTerminal();

  // The list is worked off from where an earlier run stopped; each name is
  // marked done as soon as its counter was raised, so a stop at any point
  // neither loses a count nor raises one twice.
  DownloadListWork list(ctx);
  const bool opened = list.Open();
  std::string served;
  while (opened && list.Next(served)) {
    StopIfSignalled(ctx);
    const PathParts parts = SplitPath(served);
    const std::string name = parts.name + parts.extension;
    if (name.empty()) {
      list.Done();
      continue;
    }
    if (terminal) {
      ctx.console.Write("\r[ ] " + Padded(name));
      ctx.console.Flush();
    }
    const std::string directory = DirectoryOf(served, name, directories);
    if (directory.empty()) {
      SelfLogWrite(ctx, 3, "? " + name + " not found");
      if (terminal) {
        ctx.console.Write(" ?:" + Padded(name));
        ctx.console.Flush();
      } else {
        ctx.console.WriteLine("[ ] " + Padded(name) + " ?:" + Padded(name));
      }
      list.Done();
      continue;
    }
    if (terminal) {
      ctx.console.Write(std::string("\r[") + kCheckMark);
      ctx.console.Flush();
    } else {
      ctx.console.WriteLine(std::string("[") + kCheckMark + "] " + name);
    }
    const std::string filesBbs = directory + "Files.Bbs";
    if (!list.AlreadyCounted(ResolveCaseInsensitive(filesBbs)))
      UpdateFilesBbs(ctx, filesBbs, name, counter, s.dirlistNobackup,
                     [&list](const FileStatus& written) { list.Pending(written); });
    list.Done();
  }
  if (terminal) {
    ctx.console.Write("\r" + std::string(32, ' ') + "\r");
    ctx.console.Flush();
  }
  SelfLogWrite(ctx, 2, "Done");
  if (opened && !list.Failed()) list.Finish();
  return opened && !list.Failed();
}

}  // namespace qorva
