#include "post/posting_pass.h"

#include "core/diagnostics.h"
#include "core/text.h"
#include "platform/files.h"
#include "post/packet_writer.h"
#include "post/post_run.h"
#include "post/posting_record.h"

namespace qorva {
namespace {

std::string FileNameOf(const std::string& path) {
  const PathParts parts = SplitPath(path);
  return parts.name + parts.extension;
}

// A warning on the console and the same text in the self-log.
void Warn(PostRun& ctx, const std::string& text) {
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(1, text);
}

}  // namespace

void PostSectionReports(PostRun& ctx) {
  const SectionSettings& s = ctx.config.settings;
  PostState& post = ctx.post;
  const auto& list = s.postingList;
  int last = -1;
  for (int i = 0; i < kPostingPositions; ++i)
    if (list[i].kind != 0) last = i;

  // All messages of the section go into one packet; the first report that
  // cannot be written ends the posting.
  bool ok = true;
  std::string failedReport;
  std::string posted;
  post.pass.failure.clear();
  post.recordKey = PostingKey(ctx);
  post.sectionsPosted.push_back(ctx.run.currentSection);
  // A run stopped after it had put this very posting into a packet: the
  // messages are in the echo area already.
  const bool done = last >= 0 && AlreadyPosted(ctx, post.recordKey);
  if (done) {
    ctx.diagnostics.Note(2, "Posted already by a run that was stopped: the reports of this section");
    last = -1;
  }
  for (int i = 0; i < kPostingPositions && ok && !done; ++i) {
    const PostingEntry& entry = list[i];
    if (entry.kind == 0) continue;
    const std::string path = ctx.reportFileName(entry.kind);
    ok = PostReportFile(ctx, path, true, entry.join, i == last) > 0;
    if (!ok) failedReport = path;
    if (ctx.writtenReports.count(path) != 0) posted += (posted.empty() ? "" : ", ") + FileNameOf(path);
  }
  post.posted = done || (ok && last >= 0);
  post.failed = !ok && !post.pass.failure.empty();
  if (post.posted) {
    ctx.diagnostics.Note(2, "Posted " + posted + ": " + IntToText(post.pass.messages) + " message(s) in " +
                             post.pass.packetPath);
  }
  if (post.failed) {
    ctx.run.postingFailed = true;
    Warn(ctx, "Posting " + failedReport + " to " + (s.areapath.empty() ? std::string("./") : s.areapath) +
                  " failed: " + post.pass.failure);
  }

  // The kill deletions happen whatever became of the posting, unless it
  // failed: the reports are then all that is left of the period. A file
  // that is not there (its report was not made) needs no deleting.
  bool killKept = false;
  for (int kind = kReportTotal; kind <= kReportLast; ++kind) {
    if (!s.kill.Kind(kind)) continue;
    if (post.failed) {
      killKept = true;
      continue;
    }
    const std::string path = ctx.reportFileName(kind);
    if (const int err = RemoveFile(path); err != 0 && err != kDosFileNotFound) ctx.diagnostics.Note(2, "Can't erase " + path);
  }
  if (killKept) Warn(ctx, "Posting failed: the reports named by kill are kept");
  ctx.writtenReports.clear();
}

}  // namespace qorva
