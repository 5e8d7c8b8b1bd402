#pragma once
// The demo station of examples/station in a temporary home directory, run
// in this process: its three logs, each with its own report directory, the
// file areas whose counters the T-Mail log raises, posting into an
// outbound directory with a flag, and a file cut at the end of the run;
// what a run must leave whole, and a tosser that checks the packets.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/driver.h"
#include "support/test_support.h"

namespace qorva::test {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(QORVA_SOURCE_DIR) / "examples" / "station";

// The demo station copied into a home directory: its three logs, each with
// its own report directory, the file areas whose counters the T-Mail log
// raises, posting into an outbound directory with a flag, and one more
// file cut at the end of the run.
class DemoStation {
 public:
  explicit DemoStation(const std::string& extra = "") {
    InstallHomeFiles(home.path(), true);
    fs::copy(kExample / "logs", Dir("logs"), fs::copy_options::recursive);
    fs::copy(kExample / "files", Dir("files"), fs::copy_options::recursive);
    for (const char* name : {"reports/binkd", "reports/t-mail", "reports/gpm", "outbound"})
      fs::create_directories(Dir(name));
    WriteFile(Dir("files/filearea.lst"),
              "FreqDir   " + Dir("files/nodelist") + "\nFreqTree  " + Dir("files/soft") + "\n");
    std::string extraLog;
    for (int i = 0; i < 100; ++i) extraLog += "extra line " + std::to_string(1000 + i) + std::string(24, '.') + "\n";
    WriteFile(Dir("logs/extra.log"), extraLog);
    WriteFile(home.path() / "QORVA.ctl",
              "address 2:5020/9999\n"
              "statistics total,summary\n"
              "selflog " + Dir("self.log") + " normal\n"
              "area QORVA.STAT\nareapath " + Dir("outbound") + "\n"
              "frompkt 2:5020/9999\ntopkt 2:5020/9999\npostfiles 1 total,summary\n"
              "flag " + Dir("outbound/qorva.flg") + "\n"
              "dirlist " + Dir("files/filearea.lst") + "\n"
              "ignorefiles *.pkt *.?ut *.mo? *.tu? *.we? *.th? *.fr? *.sa? *.su?\n"
              "cutlog " + Dir("logs/extra.log") + " 2 1\n"
              "[1] log " + Dir("logs/binkd.log") + "\n[1] output " + Dir("reports/binkd") + "\n"
              "[2] log " + Dir("logs/t-mail.log") + "\n[2] output " + Dir("reports/t-mail") + "\n"
              "[3] log " + Dir("logs/gpm.log") + "\n[3] output " + Dir("reports/gpm") + "\n" + extra);
  }

  std::string Dir(const std::string& relative) const { return home.str() + relative; }

  // Gives each section an archive of its own.
  void AddArchives() const {
    std::string lines;
    for (int n = 1; n <= 3; ++n) lines += "[" + std::to_string(n) + "] archive " + Dir("archive" + std::to_string(n) + ".db") + "\n";
    WriteFile(home.path() / "QORVA.ctl", ReadFile(home.path() / "QORVA.ctl") + lines);
  }

  // The files whose contents a stop must never spoil: every Files.Bbs, the
  // download marks and the file cut at the end.
  std::map<std::string, std::string> Counts() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Dir("files")))
      if (e.path().filename() == "Files.Bbs") files[Relative(e.path())] = ReadFile(e.path());
    files["QORVA.Dlc"] = ReadFile(home.path() / "QORVA.Dlc");
    files["extra.log"] = ReadFile(Dir("logs/extra.log"));
    return files;
  }

  // The reports of the three sections.
  std::map<std::string, std::string> Reports() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Dir("reports")))
      if (e.is_regular_file()) files[Relative(e.path())] = ReadFile(e.path());
    return files;
  }

  TempDir home;

 private:
  std::string Relative(const fs::path& path) const { return fs::relative(path, home.path()).string(); }
};

// The names whose contents differ between two sets of files (empty when
// they are the same), so that a failure shows what went wrong in short.
inline std::string Differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want) {
  std::string text;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      text += name + " missing; ";
    } else if (it->second != bytes) {
      text += name + " differs: " + it->second.substr(0, 120) + "; ";
    }
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) text += name + " extra; ";
  return text;
}

inline const LocalDateTime kToday{2026, 12, 16, 3, 12, 0, 0, 0};

// A whole run in this process on `platform`, its console output appended
// to `output` when given; returns the exit code.
inline int RunStation(Platform& platform, std::string* output = nullptr) {
  RunContext ctx(platform);
  std::FILE* console = std::tmpfile();
  ctx.console.SetStream(console);
  const int exitCode = RunQorva(ctx);
  ctx.console.SetStream(nullptr);
  if (output != nullptr) {
    std::rewind(console);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0) output->append(buffer, n);
  }
  std::fclose(console);
  return exitCode;
}

inline bool HaveTosser() { return fs::exists("/usr/bin/crashmail"); }

// Tosses the packets in the station's outbound with crashmail into a *.MSG
// area and gives the number of messages the area holds then; -1 when
// crashmail is missing or rejected something (a packet left as ".bad", a
// message in BAD).
inline int TossAndCount(const DemoStation& station) {
  const std::string t = station.Dir("tosser/");
  if (!fs::exists(t)) {
    for (const char* dir : {"tmp", "outb", "msg/NETMAIL", "msg/BAD", "msg/QORVA.STAT"}) fs::create_directories(t + dir);
    WriteFile(t + "crashmail.prefs",
              "SYSOP \"Test\"\nLOGFILE \"" + t + "crashmail.log\"\nLOGLEVEL 2\nDEFAULTZONE 2\n"
              "INBOUND \"" + station.Dir("outbound") + "\"\nOUTBOUND \"" + t + "outb\"\nTEMPDIR \"" + t +
              "tmp\"\nCREATEPKTDIR \"" + t + "tmp\"\nPACKETDIR \"" + t + "outb\"\nSTATSFILE \"" + t + "stats\"\n"
              "CHECKPKTDEST\nDUPEFILE \"" + t + "dupes\" 200\nDUPEMODE BAD\n"
              "AKA 2:5020/1.0\nDOMAIN \"FidoNet\"\nAKA 2:5020/9999.0\nDOMAIN \"FidoNet\"\n"
              "NODE 2:5020/9999.0 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" 2:5020/1.0 MSG \"" + t + "msg/NETMAIL\"\n"
              "AREA \"BAD\" 2:5020/1.0 MSG \"" + t + "msg/BAD\"\n"
              "AREA \"QORVA.STAT\" 2:5020/1.0 MSG \"" + t + "msg/QORVA.STAT\"\nEXPORT 2:5020/9999.0\n");
  }
  for (const auto& e : fs::directory_iterator(station.Dir("outbound"))) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".PKT") continue;
    const std::string command = "timeout -k 5 60 /usr/bin/crashmail SETTINGS '" + t + "crashmail.prefs' TOSSFILE '" +
                                e.path().string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
  }
  int messages = 0;
  for (const auto& e : fs::directory_iterator(t + "msg/QORVA.STAT")) messages += e.path().extension() == ".msg";
  for (const auto& e : fs::directory_iterator(station.Dir("outbound")))
    if (e.path().extension() == ".bad") return -1;
  if (!fs::is_empty(t + "msg/BAD")) return -1;
  return messages;
}

}  // namespace qorva::test
