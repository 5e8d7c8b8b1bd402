#pragma once
// Run state owned by the driver, read by the other subsystems.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory_lock.h"

namespace qorva {

inline constexpr const char* kProductName = "QORVA";
inline constexpr const char* kVersionText = "QORVA 0.34/Alpha-11/LNX";
inline constexpr const char* kShortVersionText = "QORVA/LNX 0.34.a11";
inline constexpr const char* kPidKludgeText = "QORVA/LNX 0.34.a11 (27-Feb-00)";
inline constexpr const char* kBuildDate = "27-Feb-00";
inline constexpr int32_t kMemoryRequired = 500000;

// One option of the command line, after the driver checked the whole line:
// no letter twice, no unknown letter, help handled. `letter` is lower-case
// ('c', 'd', 'g', 'l', 'm', 'n', 'p', 'q', 's', 'x', 'z'); `value` is the
// rest of the argument as written, or the next argument for c, l, n, p, s
// written without a value. The driver applies -c and -d itself (configPath,
// kilo, lowerCaseUnits, noExtendedFreeSpace) and writes the warning lines
// for unknown sub-letters of -d, -g and -z once; the section evaluation
// applies the others and may ignore sub-letters other than those it knows.
struct CommandOption {
  char letter = 0;
  std::string value;
};

struct RunState {
  std::vector<std::string> args;  // command-line arguments, program name excluded
  std::vector<CommandOption> options;  // checked options in command-line order
  std::string exportFormat;       // --export: "csv" or "json"; empty: no export
  std::string exportWhat;         // --what: "sessions", "files" or "nodes"
  bool exportAllTime = false;     // --all-time: --export writes the whole archive, whatever the period
  std::string homeVariable;       // QORVA_HOME as the environment gives it
  std::string followLinks;        // QORVA_FOLLOW_LINKS: paths, ":"-separated, that may be links
  std::string programDirectory;   // real directory of the program, ends in "/"
  std::string homeDirectory;      // QORVA_HOME, else programDirectory; ends in "/"
  std::string configPath;
  std::string programFileName = "qorva";  // own file name without directory (system macro "@filerun")
  int64_t memoryAtStart = 0;
  uint32_t runStart = 0;          // ClockHundredths after the configuration was read
  std::string logPath;            // full path of the section's log, or empty
  std::string logDirectory;       // directory part of logPath (ends in "/" when not empty)
  std::string logName;            // lower-cased name and extension of the log
  std::string workDirectory;      // always ends in "/"
  bool firstSection = true;
  bool workDirectoryFixed = false;
  bool firstEvaluation = true;    // true until the first EvaluateSection has run
  int sectionsProcessed = 0;
  int discardedSections = 0;
  int emptyLogs = 0;
  int currentSection = 255;       // section being processed
  int64_t logSize = 0;            // size of the log found by OpenLogShared
  bool sectionSkipped = false;    // a section's log was missing or unreadable (exit code 3)

  // Command-line switches kept outside the section settings.
  int kilo = 1024;                // -dk makes it 1000
  bool lowerCaseUnits = false;    // -dc
  bool noExtendedFreeSpace = false;  // -dw
  int graphicColumns = 47;        // 24 x factor - 1, set by PrepareSection
  uint32_t messageSerial = 0;     // message serial counter of the packet writer
  bool postingFailed = false;     // a posting failed (exit code 4)
  bool configProblem = false;     // the configuration had an error the run went past (exit code 5)

  // What the command line asks for besides a run.
  bool checkOnly = false;         // --check: read and show the configuration, write nothing
  bool listOnly = false;          // --list: show the sections, write nothing
  bool quiet = false;             // --quiet: only warnings and errors on the console
  std::string postingLogs;        // the logs read for the next posting (LogPlaceText of each)

  // Download bookkeeping.
  bool downloadListOpen = false;
  std::string downloadListPath;   // homeDirectory + "QORVA.Lst"
  int32_t downloadMark = 0;       // this section's mark, advanced by the scan

  // Locks held while the run uses the directories (app/run_locks.h).
  DirectoryLock homeLock;
  DirectoryLock workLock;
};

}  // namespace qorva
