#pragma once
// The settings in force while one configuration section is processed: one
// text per keyword, the option settings the option words switch on, and the
// values derived from them (period, posting list, message size, report
// switches). Rebuilt by every EvaluateSection.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace qorva {

struct ConfigRun;

// Report kinds, in the order of the option words of `statistics`, `kill`
// and `postfiles`.
inline constexpr int kReportTotal = 1;
inline constexpr int kReportSummary = 2;
inline constexpr int kReportGraphic = 3;
inline constexpr int kReportFilelist = 4;
inline constexpr int kReportCps = 5;
inline constexpr int kReportDisk = 6;
inline constexpr int kReportSysop = 7;
inline constexpr int kReportMailer = 8;
inline constexpr int kReportSilent = 9;    // expected links that were silent
inline constexpr int kReportFailures = 10;  // why sessions failed
inline constexpr int kReportLast = 10;
inline constexpr int kReportKinds = 10;

// One switch per report kind.
struct ReportSwitches {
  bool total = false;
  bool summary = false;
  bool graphic = false;
  bool filelist = false;
  bool cps = false;
  bool disk = false;
  bool sysop = false;
  bool mailer = false;
  bool silent = false;
  bool failures = false;
  // The switch of report kind 1 to 10 (kReportTotal ... kReportLast); the
  // const form gives false for any other number, the other must not get one.
  bool& Kind(int kind);
  bool Kind(int kind) const;
};

// `log` options: what log maintenance does after the scan.
struct LogOptions {
  bool cut = false;
  bool kill = false;
  bool backup = false;
  int rename = 0;             // 0 none, 1 renext, 2 renlog
  bool rotated = false;       // the log is a rotated family (log_family.h)
  int32_t firstNumber = 0;    // first @l argument of `log`
  int32_t secondNumber = 0;   // second @l argument of `log`
};

struct TotalOptions {
  bool hidedetails = false;
  bool hideexternals = false;
  bool hidefailures = false;
  bool protect = false;       // option word "protected"
};

struct SummaryOptions {
  bool hideexternals = false;
  bool hidefailures = false;
  bool protect = false;       // option word "protected"
};

struct GraphicOptions {
  bool wide = false;
  bool fake = false;
  bool space = false;
  bool skip = false;
};

struct FilelistOptions {
  bool sizepkt = false;
  bool sizearc = false;
  bool sizetic = false;
  bool sizefiles = false;
  bool hidepkt = false;       // each hide flag also sets its size flag
  bool hidearc = false;
  bool hidetic = false;
  bool hidefiles = false;
  bool hideskipped = false;
};

struct CpsOptions {
  bool reverse = false;
  int mode = 0;               // 0 avg, 1 max, 2 min
  bool addr = false;
  bool top = false;
};

struct SysopOptions {
  bool wide = false;
};

// One position of the posting list.
struct PostingEntry {
  int kind = 0;               // report kind 1 to 10, 0 for an empty position
  bool join = false;          // joined to the next report in one message
};
inline constexpr int kPostingPositions = kReportKinds;

// A default-constructed SectionSettings holds the reset values every read
// of the compiled configuration starts from.
struct SectionSettings {
  // ---- Setting texts, one per keyword (empty when not given). String
  // values have passed through ExpandSystemMacros with context 0.
  std::string language;       // T-Mail's language file
  std::string dirlist;        // file-area list name
  std::string selflog;        // self-log file name
  std::string log;            // the mailer log of the section
  std::string disk;           // drive mask of the disk report
  std::string nodes;          // mask list of the nodes counted; "*:*/*.*" by default
  std::string period;         // period text as configured
  std::string area;           // area tag messages are posted to
  std::string areapath;       // packet directory, ends in "/" when set
  std::string frompkt;        // origin address, normal form
  std::string frommsgid;      // MSGID address, normal form
  std::string topkt;          // destination address, normal form
  std::string filelist;       // file mask of the filelist report
  std::string aliases;        // aliases file name
  std::string address;        // own address text
  std::string output;         // report and work directory
  std::string charset;        // drawing characters of the graphic, cps, disk reports
  std::string zerocounter;    // text of an empty download counter; "[00]" by default
  std::string ignorefiles;    // file masks not counted as downloads
  std::string cutlog;         // first `cutlog` value (the list is in ConfigState)
  std::string backupdir;      // backup directory of log maintenance
  std::string templates;      // template directory, ends in "/"; home by default
  std::string from;           // sender name
  std::string to;             // addressee name
  std::string subj;           // subject
  std::string origin;         // Origin line text
  std::string postfiles;      // first number of `postfiles`, as text
  std::string tearline;       // tearline text
  std::string flag;           // flag file name
  std::string twitinfo = ",-1";  // editing rules for sysop and mailer texts
  std::string tHist;          // `t-hist`: T-Mail history file corrected after a cut
  std::string archive;        // `archive`: the session archive (SQLite) of the section
  std::string binkdconfig;    // binkd's configuration, whose `node` lines are the expected links
  std::string links;          // expected links, addresses separated by blanks

  // ---- Option settings and derived values.
  bool dirlistNobackup = false;     // `dirlist` nobackup
  ReportSwitches kill;              // report files deleted after posting
  LogOptions logOptions;
  int diskMode = 1;                 // 0 free, 1 used
  bool netmail = false;             // `area` tag contains "netmail"
  uint16_t areaAttributes = 0;      // `area` option n sets bit n-1
  std::string packetPassword;       // second word of `topkt`
  TotalOptions total;
  SummaryOptions summary;
  bool filecps = false;             // `filecps` of `total` and `summary` (one setting)
  GraphicOptions graphic;
  int graphicFactor = 2;            // column factor: 3 with graphic wide, else 2
  FilelistOptions filelistOptions;
  CpsOptions cps;
  ReportSwitches statistics{.total = true};  // reports made; only `total` by default
  bool statisticsRun = false;       // `statistics` run: accepted, no effect
  bool multiline = false;           // `statistics` multiline: one set of reports for all sections
  bool html = false;                // `statistics` html: the section's page is written too
  bool aliases4d = false;           // `aliases` 4d: numeric addresses instead of alias names
  SysopOptions sysop;
  // Reports posted, in order; by default graphic joined with summary.
  std::array<PostingEntry, kPostingPositions> postingList{
      {{kReportGraphic, true}, {kReportSummary, true}}};
  uint8_t messageSize = 12;         // message size limit in KB; kept between evaluations

  // ---- Period: dates "dd/mm", times "hh:mm:ss", and the two times in
  // seconds since 1970 local time.
  std::string periodStartDate = "01/01";
  std::string periodEndDate = "31/12";
  std::string periodStartTime = "00:00:00";
  std::string periodEndTime = "23:59:59";
  // The interval the period stands for (EvaluatePeriod): its first day at
  // the start time and its last day at the end time.
  int32_t periodStart = 0;
  int32_t periodEnd = 0;
  // A day-count period's days, since 1970-01-01 (ParsePeriod).
  bool periodCounted = false;
  int64_t periodFirstDay = 0;
  int64_t periodLastDay = 0;
};

// The section numbers 0 to 255 met in the configuration (255 is the global
// section); `-n` and `-s` replace it. Processed in ascending order.
using SectionSet = std::bitset<256>;
inline constexpr int kGlobalSection = 255;
inline constexpr int kMaxSectionNumber = 253;

// Evaluates the settings in force for a section (255 is the global one):
// reads the compiled configuration, applies the command-line options, parses
// the period, fills in defaults and checks the posting addresses.
void EvaluateSection(ConfigRun& ctx, int section);

}  // namespace qorva
