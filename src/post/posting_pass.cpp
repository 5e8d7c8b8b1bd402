#include "post/posting_pass.h"

#include "core/run_context.h"
#include "platform/files.h"
#include "post/packet_writer.h"
#include "reports/report_frame.h"

namespace qorva {

void PostSectionReports(RunContext& ctx) {
  const SectionSettings& s = ctx.config.settings;
  const auto& list = s.postingList;
  int last = -1;
  for (int i = 0; i < kPostingPositions; ++i)
    if (list[i].kind != 0) last = i;

  // All messages of the section go into one packet; the first report that
  // cannot be written ends the posting.
  bool ok = true;
  for (int i = 0; i < kPostingPositions && ok; ++i) {
    const PostingEntry& entry = list[i];
    if (entry.kind == 0) continue;
    const std::string path = ReportFileName(ctx, static_cast<ReportKind>(entry.kind));
    ok = PostReportFile(ctx, path, true, entry.join, i == last) > 0;
  }
  ctx.post.posted = ok && last >= 0;

  // The kill deletions happen whatever became of the posting. A file that
  // is not there (its report was not made) needs no deleting.
  for (int kind = kReportTotal; kind <= kReportMailer; ++kind) {
    if (!s.kill.Kind(kind)) continue;
    const std::string path = ReportFileName(ctx, static_cast<ReportKind>(kind));
    if (const int err = RemoveFile(path); err != 0 && err != kDosFileNotFound) SelfLogWrite(ctx, 2, "Can't erase " + path);
  }
}

}  // namespace qorva
