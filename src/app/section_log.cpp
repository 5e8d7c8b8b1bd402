/*
 * Works out which log files a section reads and tries to open each before the section goes on.
 * LookForSectionLog takes the family from SectionLogFamily for a rotated log, or just run.logPath
 * otherwise, and adds up the sizes in run.logSize. The family in ctx.logs stays filled only on
 * success; on failure it is emptied and the section marked as skipped.
 */
#include "app/section_log.h"

#include <algorithm>
#include <vector>

#include "app/run_context.h"
#include "config/section_settings.h"
#include "core/open_log.h"
#include "core/text.h"
#include "logs/link_sightings.h"
#include "logs/log_family.h"
#include "logs/log_scan.h"
#include "platform/files.h"

namespace qorva {

std::string SectionLabel(int section) { return section == kGlobalSection ? "*" : IntToText(section); }

std::vector<LogMember> SectionLogFamily(const SectionSettings& s, const std::string& logPath,
                                        const std::string& followLinks, const LocalDateTime& now, int& skipped,
                                        std::vector<std::string>& refused) {
  const PeriodKeys period = MakePeriodKeys(s.periodStart, s.periodEnd);
  // When each expected link was last seen comes from every member, as
  // from the same lines in one log: then none is left out.
  const bool sightings = ReadsLinkSightings(s);
  std::vector<LogMember> family = FindLogFamily(logPath, sightings ? INT32_MIN : period.firstDay,
                                                sightings ? INT32_MAX : period.lastDay, now, skipped);
  KeepOwnedMembers(family, followLinks, refused);
  return family;
}

bool LookForSectionLog(RunContext& ctx) {
  RunState& run = ctx.run;
  std::vector<LogMember>& family = ctx.logs.family;
  // The family outlives a section, so members of an earlier one must go; for an unrotated log,
  // empty also tells the loop below to use run.logPath.
  family.clear();
  const SectionSettings& s = ctx.config.settings;
  int skipped = 0;
  if (s.logOptions.rotated) {
    std::vector<std::string> refused;
    family = SectionLogFamily(s, run.logPath, run.followLinks, ctx.platform.Now(), skipped, refused);
    // With an archive the archive's scan finds the family again and tells.
    if (s.archive.empty()) {
      for (const std::string& text : refused) {
        ctx.console.WriteLine("[?] Rotated log " + text + ", not read");
        SelfLogWrite(ctx, 2, "Rotated log " + text + ", not read");
      }
    }
  }
  // These values stand when a rotated log has no members left: the loop is passed over and the
  // message reports run.logPath as not found.
  std::string failed = run.logPath;
  int error = kDosFileNotFound;
  run.logSize = 0;
  if (!s.logOptions.rotated || !family.empty()) {
    error = 0;
    // An empty family still gets one pass, for the single log; three members get three, and the
    // first error ends the loop with `failed` naming that file.
    for (std::size_t i = 0; error == 0 && i < std::max<std::size_t>(family.size(), 1); ++i) {
      failed = family.empty() ? run.logPath : family[i].path;
      int64_t size = 0;
      error = OpenLogShared(ctx, failed, size);
      run.logSize += size;
    }
  }
  if (error == 0) {
    if (!family.empty()) {
      SelfLogWrite(ctx, 3, "Rotated log: " + IntToText(static_cast<int64_t>(family.size())) + " files read, " +
                               IntToText(skipped) + " outside the period left out");
    }
    return true;
  }
  family.clear();
  const std::string text = LogOpenErrorText(ctx.catalogue, failed, error);
  ctx.console.WriteLine("[?] " + text);
  SelfLogWrite(ctx, 2, text);
  run.sectionSkipped = true;
  ctx.console.WriteLine();
  return false;
}

}  // namespace qorva
