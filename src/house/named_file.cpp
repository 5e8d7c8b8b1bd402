/*
 * Opens a file by name through OpenForRewrite and sorts the outcome into opened, missing or
 * refused; MayActOnNamedFile makes the same open without write access and keeps only whether it
 * was refused.
 */
#include "house/named_file.h"

#include "core/diagnostics.h"
#include "house/house_run.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
NamedFileResult OpenNamedFile(HouseRun& ctx, const std::string& path, bool write, FileHandle& file,
                              std::string& target) {
  RewriteRefusal refusal = RewriteRefusal::kNone;
  if (OpenForRewrite(path, PathListed(ctx.run.followLinks, path), write, file, target, refusal) == 0)
    return NamedFileResult::kOpened;
  // Returns before the message is built, so a missing file leaves no line on the console or in the
  // self-log.
  if (refusal == RewriteRefusal::kMissing) return NamedFileResult::kMissing;
  const std::string text = path + " " + RewriteRefusalText(refusal) + ", left as it is";
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(2, text);
  return NamedFileResult::kRefused;
}

bool MayActOnNamedFile(HouseRun& ctx, const std::string& path, std::string& target) {
  FileHandle file;
  return OpenNamedFile(ctx, path, false, file, target) != NamedFileResult::kRefused;
}

}  // namespace qorva
