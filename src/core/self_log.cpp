#include "core/self_log.h"

#include <cstdio>

#include <unistd.h>

#include "core/run_context.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// Opens the file for appending, creating it exclusively when it does not
// exist. A link in its place is refused, never followed, and so is anything
// but a regular file: a named pipe fails at once instead of stalling the run.
std::FILE* OpenForAppend(const std::string& name) {
  int fd = -1;
  if (OpenOrCreateForWrite(name, true, 0644, fd) != 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "ab");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

void SelfLogOpen(RunContext& ctx, std::string_view name) {
  SelfLog& log = ctx.selfLog;
  log.openFailed = false;
  if (name.empty()) return;
  // A "\" in the configured name is read as "/"; an existing file is found
  // whatever the case of its name.
  log.fileName = ResolveCaseInsensitive(SlashPath(name));
  log.bound = true;
  std::FILE* f = OpenForAppend(log.fileName);
  if (f == nullptr) {
    log.openFailed = true;
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(152) + ": " + log.fileName);
    return;
  }
  // Every section starts with an empty line.
  std::fputs("\n", f);
  std::fclose(f);
}

void SelfLogWrite(RunContext& ctx, int level, std::string_view text) {
  SelfLog& log = ctx.selfLog;
  if (log.openFailed || log.level < level) return;
  std::FILE* f = log.bound ? OpenForAppend(log.fileName) : nullptr;
  if (f == nullptr) {
    ctx.console.WriteLine("[?] " + ctx.catalogue.Text(153));
    return;
  }
  LocalDateTime now = ctx.platform.Now();
  std::string line = IntToText(now.day, 2) + "/" + IntToText(now.month, 2) + " " +
                     IntToText(now.hour, 2) + ":" + IntToText(now.minute, 2) + ":" +
                     IntToText(now.second, 2) + " " + Cut(text, kMaxText) + "\n";
  bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  if (std::fclose(f) != 0) written = false;
  if (!written) ctx.console.WriteLine("[?] " + ctx.catalogue.Text(153));
}

}  // namespace qorva
