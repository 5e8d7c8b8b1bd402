// The sink of a run's scan, the last stage of the pipe: the node and period
// filters, then the paged store, the file records and the download list.
#include "logs/log_scan.h"

#include "core/catalogue.h"
#include "core/console.h"
#include "core/run_state.h"
#include "logs/logs_state.h"
#include "platform/platform.h"
#include "core/download_list.h"
#include "core/self_log.h"
#include "core/text.h"
#include "logs/paged_store.h"
#include "core/wild_match.h"
#include "core/text_forms.h"

namespace qorva {

RunSessionSink::RunSessionSink(ScanRun& ctx) : ctx_(ctx), notesSightings_(ReadsLinkSightings(ctx.config.settings)) {}

void RunSessionSink::Session(const SessionRecord& record) {
  PagedStore& store = ctx_.logs.store;
  if (notesSightings_) NoteSighting(ctx_.logs.sightings, record);
  const bool accepted = NodeAccepted(ctx_, record.remote);
  if (ctx_.selfLog.level >= 4) {
    SelfLogWrite(ctx_, 4,
                 "Ses " + IntToText(store.sessionCount, 5) + " (" + DateTimeText(record.startTime) + " - " +
                     DateTimeText(record.endTime) + ")" +
                     (accepted ? std::string(" ") : "-" + AddressText(ctx_, record.remote, true, false)));
  }
  if (accepted && SessionInPeriod(ctx_, record.startTime, record.endTime)) {
    const SectionSettings& settings = ctx_.config.settings;
    if (store.sessionCount == 0) {
      store.storedPeriodStart = settings.periodStart;
      store.storedPeriodEnd = settings.periodEnd;
    } else if (store.storedPeriodStart != settings.periodStart || store.storedPeriodEnd != settings.periodEnd) {
      store.storedPeriodsMixed = true;
    }
    ctx_.logs.store.PutSession(store.sessionCount, record);
    ++store.sessionCount;
    if (!record.sysopUtf8.empty() || !record.mailerUtf8.empty()) {
      Utf8Texts& texts = ctx_.logs.utf8Texts[record.remote];
      if (!record.sysopUtf8.empty()) texts.sysop = record.sysopUtf8;
      if (!record.mailerUtf8.empty()) texts.mailer = record.mailerUtf8;
    }
  }
}

void RunSessionSink::File(const FtnAddress& remote, const FileRecord& file, int32_t sessionStart,
                          int32_t sessionEnd) {
  if (!ctx_.config.settings.statistics.filelist) return;
  if (SessionInPeriod(ctx_, sessionStart, sessionEnd)) ctx_.logs.store.AddFileRecord(remote, file);
}

bool RunSessionSink::Listed(const FtnAddress& address) const {
  return MatchMaskList(ctx_.config, address, ctx_.config.settings.nodes);
}

bool RunSessionSink::CountsDownloads() const { return ctx_.run.downloadListOpen; }

// Notes a sent file for the download counters, unless `ignorefiles` names
// it or it was counted by an earlier run.
void RunSessionSink::Download(const std::string& nameAsRead, const std::string& name, int32_t t) {
  RunState& run = ctx_.run;
  SelfLogWrite(ctx_, 4, "last=" + IntToText(run.downloadMark) + " cur.=" + IntToText(t) + " " + nameAsRead);
  if (run.downloadMark >= t) return;
  // The name comes from the lower-cased line, so the masks are lower-cased
  // too: file names on FidoNet systems do not depend on case.
  static const CharSet kBlankSet = MakeCharSet(" \t");
  const std::string ignore = LowerCase(ctx_.config.settings.ignorefiles);
  std::size_t q = 0;
  while (q < ignore.size()) {
    std::string mask = NextWord(ignore, q, kBlankSet);
    if (!mask.empty() && WildMatch(mask, name)) return;
  }
  // A name that cannot be appended must not be passed over by the mark:
  // the download would never be counted. The run ends instead.
  AppendDownload(ctx_, nameAsRead);
  run.downloadMark = t;
}

}  // namespace qorva
