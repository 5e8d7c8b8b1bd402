#pragma once
// The second stage of the download counters: the files the mailer sent,
// collected in the download list while the logs were read, raise the
// counters of their lines in the Files.Bbs of the request directories.

namespace qorva {

struct HouseRun;

// Works off the download list against the directories of `dirlist`;
// nothing when `dirlist` is not set. False when the download list could
// not be read.
bool UpdateDownloadCounters(HouseRun& ctx);

}  // namespace qorva
