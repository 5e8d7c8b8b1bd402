// The silent-links report. The variables:
//   per link  Address, Status, Sessions, LastSeen, LastOk
//   totals    TLinks (links expected), TSilent (links listed)
#include "reports/silent_links_report.h"

#include <algorithm>

#include "reports/report_run.h"
#include "config/binkd_nodes.h"
#include "core/self_log.h"
#include "reports/chart_text.h"
#include "reports/macro_store.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "reports/session_digest.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// Tells the user on the screen and in the self-log at level 1.
void Warn(ReportRun& ctx, const std::string& text) {
  ctx.diagnostics.ShowLine("[?] " + text);
  ctx.diagnostics.Note(1, text);
}

// When a link was last seen. The logs read into the store answer today;
// an archive of earlier runs answers here first once there is one.
LinkSighting LastSeen(const ReportRun& ctx, const FtnAddress& address) {
  const auto found = ctx.sightings.find(address);
  return found == ctx.sightings.end() ? LinkSighting{} : found->second;
}

// A catalogue text, or the English one of a language file made before it.
std::string CatalogueText(const ReportRun& ctx, int entry, const char* english) {
  const std::string& text = ctx.catalogue.Text(entry);
  return text.empty() ? english : text;
}

}  // namespace

// Expects a link from FindSilentLinks, which drops those with a success, so any session count
// above 0 means that all of them failed.
std::string LinkStatusText(const ReportRun& ctx, const SilentLink& link) {
  return link.sessions == 0 ? CatalogueText(ctx, kNoSessionEntry, "no session")
                            : CatalogueText(ctx, kNoSuccessEntry, "no successful session");
}

// A time of 0 stands for a link not seen, so it must not reach DateTimeText, which would show it
// as a date.
std::string LinkWhenText(const ReportRun& ctx, int32_t time) {
  return time == 0 ? CatalogueText(ctx, kNeverEntry, "never") : DateTimeText(time).substr(0, 11);
}

// Lists the expected links without a successful session in the counts. With say off only the
// messages are left out; an unreadable configuration still sets linksUnreadable and readFailed.
SilentLinks FindSilentLinks(ReportRun& ctx, const LinkCounts& counts, bool say) {
  SilentLinks result;
  const ExpectedLinks links = ReadExpectedLinks(ctx.config);
  if (!links.failure.empty()) {
    if (say) Warn(ctx, "binkd configuration " + ctx.config.settings.binkdconfig + ": " + links.failure);
    ctx.outcome.linksUnreadable = true;
    result.readFailed = true;
    return result;
  }
  if (say) {
    for (const std::string& text : links.warnings)
      Warn(ctx, "binkd configuration " + ctx.config.settings.binkdconfig + ": " + text);
    for (const std::string& word : links.badWords) Warn(ctx, "Not an address of a link: " + word);
  }
  // Taken before links with a success are dropped, so expected less the size of silent is the
  // number of links that worked.
  result.expected = static_cast<int32_t>(links.addresses.size());
  for (const FtnAddress& address : links.addresses) {
    // The counts hold only addresses that had a session; an expected link missing there has 0
    // sessions and is listed.
    const auto found = counts.find(address);
    const int32_t sessions = found == counts.end() ? 0 : found->second.sessions;
    const int32_t successful = found == counts.end() ? 0 : found->second.successful;
    // One success is enough: 5 sessions with 1 successful leave the link out, 3 sessions with none
    // list it.
    if (successful > 0) continue;
    // The dates come from the sightings, not from the counts, which hold no times.
    const LinkSighting seen = LastSeen(ctx, address);
    result.silent.push_back({address, sessions, seen.lastSession, seen.lastSuccess});
  }
  return result;
}

// Needs the linkCounts that BuildMetrics fills when this report or the page is on; with an empty
// map every expected link would be listed as silent.
void WriteSilentLinksReport(ReportRun& ctx, const ReportInputs& in) {
  const std::optional<std::string> path = BeginReport(ctx, in.metrics, ReportKind::Silent);
  if (!path) return;
  MacroScope& macros = in.macros;
  const SilentLinks links = FindSilentLinks(ctx, in.metrics.linkCounts);
  // Without the list of expected links no template is run, as totals of 0 would read as if nothing
  // were silent.
  if (links.readFailed) return;
  // The totals are stored before the template runs, so that its text ahead of the list can show
  // them too.
  macros.Store("TLinks", CountText(links.expected));
  macros.Store("TSilent", CountText(static_cast<int64_t>(links.silent.size())));
  TemplateCallbacks callbacks;
  callbacks.body = [&](TemplateRun& run, const std::string& bodyLine) {
    // The whole list is written at the first body line; without this test each further body line
    // would repeat all links.
    if (run.bodyLinesSeen != 0) return;
    for (const SilentLink& link : links.silent) {
      // The same five variables are overwritten for each link, so all must be set before
      // WriteExpanded, or a row would show values of the link before it.
      macros.Store("Address", AddressText(ctx, link.address, false, true));
      macros.Store("Status", LinkStatusText(ctx, link));
      macros.Store("Sessions", CountText(link.sessions));
      macros.Store("LastSeen", LinkWhenText(ctx, link.lastSeen));
      macros.Store("LastOk", LinkWhenText(ctx, link.lastSuccess));
      run.WriteExpanded(bodyLine);
    }
  };
  RunTemplate(ctx, macros, ReportLetter(ReportKind::Silent), *path, callbacks);
}

}  // namespace qorva
