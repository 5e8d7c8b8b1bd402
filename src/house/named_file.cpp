/*
 * Opens a file for a housekeeping step by its name, telling the open whether that name may be a
 * link, and reports a refusal itself so that callers need only stop.
 */
#include "house/named_file.h"

#include "core/diagnostics.h"
#include "house/house_run.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {
namespace {

// Whether the sysop listed `path` among the names that may be links:
// QORVA_FOLLOW_LINKS holds full paths separated by ":".
bool LinkAllowed(const HouseRun& ctx, const std::string& path) {
  const std::string& list = ctx.run.followLinks;
  const std::string wanted = ExpandPath(path);
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    // Both sides are expanded before the whole-path comparison. In "/a::/b" the empty middle piece
    // is skipped.
    if (end > pos && ExpandPath(list.substr(pos, end - pos)) == wanted) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

NamedFileResult OpenNamedFile(HouseRun& ctx, const std::string& path, bool write, FileHandle& file,
                              std::string& target) {
  RewriteRefusal refusal = RewriteRefusal::kNone;
  if (OpenForRewrite(path, LinkAllowed(ctx, path), write, file, target, refusal) == 0)
    return NamedFileResult::kOpened;
  // Returned without a message: the caller decides whether absence matters, as CutLog does with
  // its own note.
  if (refusal == RewriteRefusal::kMissing) return NamedFileResult::kMissing;
  const std::string text = path + " " + RewriteRefusalText(refusal) + ", left as it is";
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(2, text);
  return NamedFileResult::kRefused;
}

bool MayActOnNamedFile(HouseRun& ctx, const std::string& path, std::string& target) {
  FileHandle file;
  // A missing file also gives true, so the caller's next step must cope with absence.
  return OpenNamedFile(ctx, path, false, file, target) != NamedFileResult::kRefused;
}

}  // namespace qorva
