// The built program run the way a scheduler runs it: as a separate process
// with an environment of its own (as `env -i` leaves it), from "/", with its
// output going to files. Covers what a sysop reads in the scheduler's mail:
// finished lines without control characters, text in the locale's character
// set, the reason of a fatal error as the last line on standard error, a
// home directory apart from an unwritable program directory, and a run in
// Russian from end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using test::kStationLogs;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A directory of locales built for the test: the KOI8-R locale is seldom
// installed. Built once, with the `locales` package's definitions.
const std::string& KoiLocaleDirectory() {
  static TempDir dir;
  static const bool built =
      std::system(("localedef -i ru_RU -f KOI8-R " + Quote(dir.str() + "ru_RU.KOI8-R") + " >/dev/null 2>&1")
                      .c_str()) == 0;
  static const std::string path = built ? dir.str() : std::string();
  return path;
}

class UnattendedRunTest : public ::testing::Test {
 protected:
  struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  UnattendedRunTest() {
    test::InstallHomeFiles(home.path(), true);
    fs::copy(fs::path(QORVA_BINARY_DIR) / "lang", home.path() / "lang", fs::copy_options::recursive);
    const fs::path samples = fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs";
    for (const char* log : kStationLogs) {
      fs::copy_file(samples / (std::string(log) + ".log"), work.path() / (std::string(log) + ".log"));
      fs::create_directory(work.path() / log);
    }
  }

  // Three sections, one per log of the demo station, every report; the
  // paths are absolute, as a run from "/" needs them.
  std::string StationConfig(const std::string& extra = "") const {
    std::string text = extra + "selflog " + work.str() + "self.log normal\n" +
                       "statistics total,summary,graphic,filelist,cps,disk,sysop,mailer\n" +
                       "disk C\nfilelist *.*\n";
    for (int n = 0; n < 3; ++n) {
      const std::string section = "[" + std::to_string(n + 1) + "] ";
      text += section + "log " + work.str() + kStationLogs[n] + ".log\n";
      text += section + "output " + work.str() + kStationLogs[n] + "\n";
    }
    return text;
  }

  // Runs `program` from `directory` with only the variables given.
  Outcome Run(const fs::path& program, const std::vector<std::string>& environment,
              const std::vector<std::string>& args, const std::string& directory = "/") const {
    std::string command = "cd " + Quote(directory) + " && env -i";
    for (const std::string& v : environment) command += " " + Quote(v);
    command += " " + Quote(program.string());
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >" + Quote(scratch.str() + "out") + " 2>" + Quote(scratch.str() + "err") + " </dev/null";
    Outcome r;
    const int status = std::system(command.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(scratch.path() / "out");
    r.err = ReadFile(scratch.path() / "err");
    return r;
  }
  Outcome Run(const std::vector<std::string>& environment, const std::vector<std::string>& args = {}) const {
    return Run(home.path() / "qorva", environment, args);
  }

  void UseRussian() const {
    fs::copy_file(home.path() / "lang" / "russian" / "QORVA.lng", home.path() / "QORVA.lng",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(home.path() / "lang" / "russian" / "QORVA.hlp", home.path() / "QORVA.hlp",
                  fs::copy_options::overwrite_existing);
  }

  // Every line of every report file of the station.
  std::vector<std::pair<std::string, std::string>> ReportLines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const char* log : kStationLogs)
      for (const fs::directory_entry& e : fs::directory_iterator(work.path() / log))
        for (const std::string& line : Lines(ReadFile(e.path())))
          lines.emplace_back(e.path().filename().string(), line);
    return lines;
  }

  TempDir home;     // program, language, help and template files
  TempDir work;     // logs and report directories
  TempDir scratch;  // captured output
};

TEST_F(UnattendedRunTest, OutputToAFileHasNoControlCharacters) {
  WriteFile(home.path() / "QORVA.ctl", StationConfig());
  const Outcome r = Run({"LANG=C.UTF-8"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& line : Lines(r.out)) {
    for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
  }
  // Progress lines are there once, in their final state.
  EXPECT_NE(r.out.find("\n[√] Reading log: 100%\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n[√] Section done\n"), std::string::npos) << r.out;
  // No `language` line: the built-in T-Mail texts are used without a word.
  EXPECT_EQ(r.out.find("Loading T-Mail log patterns"), std::string::npos) << r.out;
  EXPECT_FALSE(ReportLines().empty());
}

TEST_F(UnattendedRunTest, ConsoleTextFollowsTheLocaleCharacterSet) {
  UseRussian();
  WriteFile(home.path() / "QORVA.ctl", "");
  const std::string& koi = KoiLocaleDirectory();
  ASSERT_FALSE(koi.empty()) << "building the ru_RU.KOI8-R locale needs localedef and the locales package";
  struct Case {
    std::vector<std::string> environment;
    std::string line;  // "[√] Язык: Русский"
  } cases[] = {
      {{}, "[+] ????: ???????"},
      {{"LC_ALL=C"}, "[+] ????: ???????"},
      {{"LANG=C.UTF-8"}, "[√] Язык: Русский"},
      {{"LC_ALL=ru_RU.KOI8-R", "LOCPATH=" + koi}, "[\x96] \xF1\xDA\xD9\xCB: \xF2\xD5\xD3\xD3\xCB\xC9\xCA"},
      {{"LC_CTYPE=ru_RU.CP866"}, "[\xFB] \x9F\xA7\xEB\xAA: \x90\xE3\xE1\xE1\xAA\xA8\xA9"},
  };
  for (const Case& c : cases) {
    const Outcome r = Run(c.environment);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos)
        << (c.environment.empty() ? "(nothing)" : c.environment.back()) << "\n" << r.out;
  }
}

TEST_F(UnattendedRunTest, ReasonOfAFatalErrorIsTheLastLineOnStandardError) {
  WriteFile(home.path() / "QORVA.ctl", "log " + work.str() + "binkd.log\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string lastErrorLine;  // "" for no standard error at all
  } cases[] = {
      {{"-c", "/nonexist.ctl"}, 1, "qorva: Can't open configuration file /nonexist.ctl: No such file or directory"},
      {{"-c"}, 1, "qorva: Missing value of option -C"},
      {{"-p99/99"}, 1, "qorva: Bad period start date or time: 99/99 00:00:00 (-p99/99); a start is day/month and "
                       "hh[:mm[:ss]]"},
      {{"--verbose"}, 1, "qorva: Unknown option --verbose"},
      {{"-y"}, 1, "qorva: Unknown option -Y"},
      {{"--help"}, 0, ""},
      {{"-h"}, 1, ""},
      {{"-?"}, 1, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = Run({"LANG=C.UTF-8"}, c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    EXPECT_EQ(r.exitCode, c.exitCode) << shown;
    const std::vector<std::string> err = Lines(r.err);
    if (c.lastErrorLine.empty()) {
      // The help asked for: once, without an error mark.
      EXPECT_EQ(r.err, "") << shown;
      const std::size_t usage = r.out.find("Usage: qorva [-c<file>] [options]");
      EXPECT_NE(usage, std::string::npos) << shown;
      EXPECT_EQ(r.out.find("Usage", usage + 1), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("[?]"), std::string::npos) << r.out;
    } else {
      // Off a terminal: the reason and where the options are, not the
      // whole help text in the scheduler's mail.
      EXPECT_EQ(r.out.find("Usage"), std::string::npos) << shown << r.out;
      EXPECT_NE(r.out.find("[?] Fatal error: " + c.lastErrorLine.substr(7) + "\nFor the options, run qorva --help\n"),
                std::string::npos)
          << r.out;
      ASSERT_FALSE(err.empty()) << shown;
      EXPECT_EQ(err.back(), c.lastErrorLine) << shown;
    }
  }
  // Without QORVA_HOME the configuration is looked for beside the program,
  // and the message says that the variable exists.
  fs::remove(home.path() / "QORVA.ctl");
  const Outcome noConfig = Run({}, {});
  EXPECT_EQ(noConfig.exitCode, 1);
  EXPECT_EQ(Lines(noConfig.err).back(),
            "qorva: Can't open configuration file " + home.str() +
                "QORVA.ctl: No such file or directory (QORVA_HOME is not set)");
  WriteFile(home.path() / "QORVA.ctl", "log " + work.str() + "binkd.log\n");

  // A work directory that cannot be written names itself, the system's
  // reason and its section; a missing one skips its section only.
  WriteFile(home.path() / "QORVA.ctl", "[2] log " + work.str() + "binkd.log\n[2] output /proc\n");
  const Outcome r = Run({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err).back(),
            "qorva: Can't write in the work directory /proc/: No such file or directory (section 2, #2)");
  WriteFile(home.path() / "QORVA.ctl", "[2] log " + work.str() + "binkd.log\n[2] output /proc/qorva\n" +
                                           "[3] log " + work.str() + "binkd.log\n");
  const Outcome skipped = Run({});
  EXPECT_EQ(skipped.exitCode, 3);
  EXPECT_EQ(Lines(skipped.err).back(), "qorva: Output directory missing, section skipped: /proc/qorva/ (section 2)");
  EXPECT_NE(skipped.out.find("[+] Processing log " + work.str() + "binkd.log"), std::string::npos) << skipped.out;
  // The configuration's name is shown as it was written.
  WriteFile(home.path() / "qorva.ctl", "");
  fs::remove(home.path() / "QORVA.ctl");
  const Outcome named = Run({}, {"-c" + home.str() + "Qorva.Ctl"});
  EXPECT_EQ(named.exitCode, 0) << named.out;
  EXPECT_NE(named.out.find("[+] Reading configuration " + home.str() + "Qorva.Ctl\n"), std::string::npos)
      << named.out;
}

// Run as a user who may not read the log (Debian keeps /var/log/binkd
// 0750 ftn:adm): the section is skipped at once, without waiting for a
// "busy" file, the path and the system's reason are named, and the other
// sections run. The user is dropped to nobody, so that this holds as root too.
TEST_F(UnattendedRunTest, LogTheUserMayNotReadSkipsItsSectionAtOnce) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  const std::string closed = work.str() + "closed/";
  fs::create_directory(closed);
  fs::copy_file(work.path() / "binkd.log", fs::path(closed) / "binkd.log");
  WriteFile(home.path() / "QORVA.ctl",
            StationConfig("[1] log " + closed + "binkd.log\n[2] log " + work.str() + "secret.log\n"));
  WriteFile(work.path() / "secret.log", "x\n");
  ::chmod((work.str() + "secret.log").c_str(), 0600);
  ::chmod(closed.c_str(), 0700);
  for (const fs::path& dir : {home.path(), work.path()}) ::chmod(dir.c_str(), 0777);
  for (const char* log : kStationLogs) ::chmod((work.str() + log).c_str(), 0777);
  const auto started = std::chrono::steady_clock::now();
  const Outcome r = Run("/usr/bin/setpriv", {"LANG=C.UTF-8"},
                        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", (home.path() / "qorva").string(), "-q"},
                        work.str());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  for (const std::string& warning : {"Can't read log " + closed + "binkd.log: Permission denied",
                                     "Can't read log " + work.str() + "secret.log: Permission denied"}) {
    EXPECT_NE(r.out.find("[?] " + warning + "\n"), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(work.path() / "self.log").find(" " + warning + "\n"), std::string::npos);
  }
  EXPECT_EQ(r.out.find("busy"), std::string::npos) << r.out;
  // The third section still got its reports.
  EXPECT_TRUE(fs::exists(work.path() / "gpm" / "gpm.stt")) << r.out;
}

// Run as a user who may not enter or write the home: the messages name the
// file and the system's reason.
TEST_F(UnattendedRunTest, HomeTheUserMayNotUseIsNamedWithTheReason) {
  if (::access("/usr/bin/setpriv", X_OK) != 0 || ::geteuid() != 0)
    GTEST_SKIP() << "needs root and setpriv (util-linux) to run as nobody";
  TempDir sysop;
  WriteFile(sysop.path() / "qorva.ctl", StationConfig());
  ::chmod(home.str().c_str(), 0755);
  const std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                             (home.path() / "qorva").string()};
  struct Case {
    mode_t mode;
    std::string lastErrorLine;
  } cases[] = {
      {0700, "qorva: Can't open configuration file " + sysop.str() + "QORVA.ctl: Permission denied"},
      {0755, "qorva: Can't create " + sysop.str() + "QORVA.bin: Permission denied"},
  };
  for (const Case& c : cases) {
    ::chmod(sysop.str().c_str(), c.mode);
    const Outcome r = Run("/usr/bin/setpriv", {"QORVA_HOME=" + sysop.str()}, asNobody);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    ASSERT_FALSE(Lines(r.err).empty()) << r.out;
    EXPECT_EQ(Lines(r.err).back(), c.lastErrorLine);
  }
  ::chmod(sysop.str().c_str(), 0700);
}

// Installed for the mail user: the program's directory cannot be written,
// QORVA_HOME names the sysop's directory, and cron starts the run in "/".
TEST_F(UnattendedRunTest, QorvaHomeKeepsTheRunOutOfTheProgramDirectory) {
  TempDir sysop;
  WriteFile(sysop.path() / "qorva.ctl", StationConfig());
  // A template of the home replaces the shipped one; the others are taken
  // from beside the program.
  WriteFile(sysop.path() / "STT.TPL", "%print\nOwn total template\n%body\n@BTime\n%end\n");
  auto listing = [&] {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path()))
      names.insert(e.path().string() + " " + std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()));
    return names;
  };
  const std::set<std::string> before = listing();
  ::chmod(home.str().c_str(), 0555);
  const Outcome r = Run({"QORVA_HOME=" + sysop.str()}, {"-q"});
  ::chmod(home.str().c_str(), 0755);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(fs::exists(sysop.path() / "QORVA.bin"));
  EXPECT_NE(r.out.find("[+] Reading configuration " + sysop.str() + "qorva.ctl\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(work.path() / "binkd" / "binkd.stt").rfind("Own total template\n", 0), 0u);
  EXPECT_NE(ReadFile(work.path() / "binkd" / "binkd.sta").find("Summary of sessions"), std::string::npos);

  // Without the variable the home is the program's directory again, which
  // cannot be written here, and the message says where.
  if (::geteuid() != 0) {
    ::chmod(home.str().c_str(), 0555);
    WriteFile(home.path() / "QORVA.ctl", "");
    const Outcome unset = Run({}, {});
    ::chmod(home.str().c_str(), 0755);
    EXPECT_EQ(Lines(unset.err).back(), "qorva: Can't create " + home.str() + "QORVA.bin");
  }
}

// With the Russian language file and templates, no line of the console, the
// self-log or the reports is left as the English run writes it.
TEST_F(UnattendedRunTest, RussianRunLeavesNoEnglishText) {
  WriteFile(home.path() / "QORVA.ctl", StationConfig());
  const Outcome english = Run({"LANG=C.UTF-8"}, {"-q"});
  ASSERT_EQ(english.exitCode, 0) << english.out << english.err;
  auto stamped = [](const std::string& log) {  // self-log lines without their time stamp
    std::set<std::string> lines;
    for (const std::string& line : Lines(log)) lines.insert(line.size() > 15 ? line.substr(15) : line);
    return lines;
  };
  const std::vector<std::string> englishOut = Lines(english.out);
  const std::set<std::string> englishLines(englishOut.begin(), englishOut.end());
  const std::set<std::string> englishSelfLog = stamped(ReadFile(work.path() / "self.log"));
  std::set<std::string> englishReports;
  for (const auto& [file, line] : ReportLines()) englishReports.insert(line);
  fs::remove(work.path() / "self.log");

  UseRussian();
  WriteFile(home.path() / "QORVA.ctl", StationConfig("templates lang/russian\n"));
  const Outcome russian = Run({"LANG=C.UTF-8"}, {"-q"});
  ASSERT_EQ(russian.exitCode, 0) << russian.out << russian.err;
  for (const std::string& line : Lines(russian.out)) {
    if (!line.empty()) {
      EXPECT_EQ(englishLines.count(line), 0u) << "console: " << line;
    }
  }
  for (const std::string& line : stamped(ReadFile(work.path() / "self.log"))) {
    if (!line.empty()) {
      EXPECT_EQ(englishSelfLog.count(line), 0u) << "self-log: " << line;
    }
  }
  // Report lines with figures carry the sessions' own data (addresses,
  // names, mailers, the version) and are alike in both languages; a line of
  // words alone is the template's text and must be Russian.
  std::size_t cyrillic = 0;
  for (const auto& [file, line] : ReportLines()) {
    bool words = false, figures = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      figures = figures || std::isdigit(c);
      words = words || (i + 2 < line.size() && std::isalpha(c) &&
                        std::isalpha(static_cast<unsigned char>(line[i + 1])) &&
                        std::isalpha(static_cast<unsigned char>(line[i + 2])));
    }
    if (words && !figures) {
      EXPECT_EQ(englishReports.count(line), 0u) << file << ": " << line;
    }
    for (char c : line) cyrillic += static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xB0;
    // Reports fit an echo area's 79 columns (code page 866: one byte each).
    EXPECT_LE(line.size(), 79u) << file << ": " << line;
  }
  EXPECT_GT(cyrillic, 0u);
}

}  // namespace
}  // namespace qorva
