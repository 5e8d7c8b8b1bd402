// Periods on every kind of day of the year. For each "today" (the first
// days of January, both sides of a leap day, midsummer, New Year's Eve) and
// each period, the reports hold exactly the sessions that began on one of
// the period's days, and they are the same, byte for byte, whether the
// sessions come from one log across New Year, from a family rotated every
// midnight (in mid-session too), with or without the archive, and whatever
// the rotated files' modification times say. The export of the archive
// takes the same sessions and tells when each node was last seen; so does an
// archive fed every night while the log was rotated.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"

namespace qorva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::ArchiveStation;
using test::Gzip;
using test::ReadFile;
using test::WriteFile;

// ---- The test's own calendar (std::chrono), apart from the program's.

year_month_day Ymd(sys_days day) { return year_month_day{day}; }
int Year(sys_days day) { return static_cast<int>(Ymd(day).year()); }
unsigned Month(sys_days day) { return static_cast<unsigned>(Ymd(day).month()); }
unsigned Day(sys_days day) { return static_cast<unsigned>(Ymd(day).day()); }
sys_days DayOf(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

// ---- The sessions of a station, one BinkD log line after another.

struct Session {
  sys_days day;
  int start;     // seconds since the day's midnight
  int length;    // seconds; past midnight for a session over it
  int node;      // 2:5020/node, one per session
};

struct Line {
  int64_t at;  // seconds since 1970 in the test's calendar
  std::string text;
};

int64_t Seconds(sys_days day, int clock) { return int64_t{day.time_since_epoch().count()} * 86400 + clock; }

std::string Stamp(int64_t at) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_days day{days{at >= 0 ? at / 86400 : (at - 86399) / 86400}};
  const int64_t clock = at - int64_t{day.time_since_epoch().count()} * 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%02u %s %02d:%02d:%02d", Day(day), kMonths[Month(day) - 1],
                static_cast<int>(clock / 3600), static_cast<int>(clock / 60 % 60), static_cast<int>(clock % 60));
  return text;
}

// An outgoing session that sends one packet: its lines, with their times.
void SessionLines(const Session& s, std::vector<Line>& lines) {
  const int64_t begin = Seconds(s.day, s.start);
  const int64_t end = begin + s.length;
  const std::string pid = "[" + std::to_string(1000 + s.node) + "] ";
  const std::string node = "2:5020/" + std::to_string(s.node) + "@fidonet";
  auto add = [&](char mark, int64_t at, const std::string& text) {
    lines.push_back({at, std::string(1, mark) + " " + Stamp(at) + " " + pid + text});
  };
  add('+', begin, "call to " + node);
  add(' ', begin + 1, "connected");
  add('+', begin + 2, "addr: " + node);
  add('+', end - 1, "sent: /var/spool/ftn/outb/" + std::to_string(s.node) + ".pkt (1000, 100.00 CPS, " + node + ")");
  add('+', end, "done (to " + node + ", OK, S/R: 1/0 (1000/0 bytes))");
  add(' ', end, "session closed, quitting...");
}

// The station's sessions up to `today`, all within the year before it (a
// year-less line older than that cannot be told from a younger one): some
// far back, the days around every day count of the sweep, and the days
// around the latest New Year, with sessions over midnight (the last two
// nights, New Year's Eve, the night after 4 January) that the nightly
// rotation cuts in two.
std::vector<Session> Sessions(sys_days today) {
  std::set<sys_days> days;
  for (int back : {364, 300, 299, 200, 31, 30, 29, 8, 7, 6, 3, 2, 1, 0}) days.insert(today - sys_days::duration{back});
  const int newYear = Month(today) == 12 && Day(today) == 31 ? Year(today) : Year(today) - 1;
  for (unsigned d : {27u, 28u, 31u}) days.insert(DayOf(newYear, 12, d));
  for (unsigned d : {1u, 4u, 5u}) days.insert(DayOf(newYear + 1, 1, d));
  std::vector<Session> sessions;
  int node = 1;
  const sys_days firstDay = today - sys_days::duration{364};
  for (sys_days day : days) {
    if (day < firstDay || day > today) continue;
    sessions.push_back({day, 10 * 3600, 60, node++});
    const bool overMidnight = day == today - sys_days::duration{2} || day == today - sys_days::duration{1} ||
                              (Month(day) == 12 && Day(day) == 31) || (Month(day) == 1 && Day(day) == 4);
    if (overMidnight && day < today) sessions.push_back({day, 23 * 3600 + 59 * 60 + 30, 90, node++});
  }
  return sessions;
}

std::string Text(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += lines[i].text + "\r\n";
  return text;
}

// A local time for a file's modification time.
std::time_t LocalTime(int64_t at) {
  const sys_days day{days{at / 86400}};
  std::tm tm{};
  tm.tm_year = Year(day) - 1900;
  tm.tm_mon = static_cast<int>(Month(day)) - 1;
  tm.tm_mday = static_cast<int>(Day(day));
  tm.tm_hour = static_cast<int>(at % 86400 / 3600);
  tm.tm_min = static_cast<int>(at % 3600 / 60);
  tm.tm_sec = static_cast<int>(at % 60);
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// ---- The inputs.

enum class Input {
  kOneLog,           // all lines in the live log
  kFamily,           // rotated at 00:00:10 every day, ".1" plain, older ones gzipped
  kFamilyCopied,     // the same, every copy's modification time today's (copied without keeping it)
  kFamilyRestored,   // the same, every copy's modification time three days early (a clock set back)
  kNightly,          // the archive fed every night of the last two weeks (period 1) while logrotate
                     // rotated the log daily, then read for the period
};

struct InputCase {
  Input input;
  bool archive;
  // Every node an expected link: the silent-links report and the page tell
  // when each was last seen, so every member of a family is read. Without
  // links the members none of whose lines can fall in the period are left
  // out.
  bool links;
  const char* name;
};

const InputCase kInputs[] = {
    {Input::kOneLog, false, true, "one log, links"},
    {Input::kOneLog, false, false, "one log"},
    {Input::kOneLog, true, true, "one log, archive, links"},
    {Input::kFamily, false, true, "family, links"},
    {Input::kFamily, false, false, "family"},
    {Input::kFamily, true, false, "family, archive"},
    {Input::kFamilyCopied, false, false, "family copied without times"},
    {Input::kFamilyRestored, true, true, "family with times set back, archive, links"},
    {Input::kNightly, true, false, "archive fed every night"},
};

void WriteInput(const ArchiveStation& station, Input input, const std::vector<Line>& lines, int64_t now) {
  const std::string live = station.Log().string();
  if (input == Input::kOneLog) {
    WriteFile(live, Text(lines, 0, lines.size()));
    return;
  }
  // Cut points: 00:00:10 of every day with a line, after the first.
  std::vector<std::size_t> cuts{0};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int64_t cut = lines[i].at / 86400 * 86400 + 10;
    if (lines[i].at >= cut && lines[cuts.back()].at < cut) cuts.push_back(i);
  }
  cuts.push_back(lines.size());
  const std::size_t members = cuts.size() - 1;
  for (std::size_t k = 0; k < members; ++k) {
    const std::size_t age = members - 1 - k;  // 0 for the live file
    const std::string text = Text(lines, cuts[k], cuts[k + 1]);
    std::string path = live;
    if (age > 0) path += "." + std::to_string(age) + (age > 1 ? ".gz" : "");
    WriteFile(path, age > 1 ? Gzip(text) : text);
    if (age == 0) continue;
    int64_t changed = lines[cuts[k + 1]].at / 86400 * 86400 + 10;  // the rotation
    if (input == Input::kFamilyCopied) changed = now;
    if (input == Input::kFamilyRestored) changed -= 3 * 86400LL;
    const std::time_t t = LocalTime(changed);
    utimbuf times{t, t};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
  }
}

// A station whose archive was fed every night at 23:30 for `nights` nights
// before today, with `period 1`, while logrotate (daily, compress,
// delaycompress, nocreate) rotated the log at 00:00:10 and binkd wrote its
// lines; the files stand as they are on the evening of today.
void FeedNightly(ArchiveStation& station, const std::vector<Line>& lines, sys_days today, int nights) {
  const std::string live = station.Log().string();
  station.logWords = " rotated";
  station.Configure(true, "period 1\n");
  auto stamp = [](const std::string& path, int64_t at) {
    const std::time_t t = LocalTime(at);
    utimbuf times{t, t};
    ::utime(path.c_str(), &times);
  };
  // No live file (binkd wrote nothing since the last rotation): nothing to
  // rotate (`missingok`).
  auto rotate = [&] {
    if (!fs::exists(live)) return;
    int oldest = 1;
    while (fs::exists(live + "." + std::to_string(oldest + 1) + ".gz")) ++oldest;
    for (int k = oldest; k >= 2; --k) {
      const std::string from = live + "." + std::to_string(k) + ".gz";
      if (fs::exists(from)) fs::rename(from, live + "." + std::to_string(k + 1) + ".gz");
    }
    if (fs::exists(live + ".1")) {
      struct stat st {};
      ::stat((live + ".1").c_str(), &st);
      WriteFile(live + ".2.gz", Gzip(ReadFile(live + ".1")));
      utimbuf times{st.st_mtime, st.st_mtime};
      ::utime((live + ".2.gz").c_str(), &times);
      fs::remove(live + ".1");
    }
    fs::rename(live, live + ".1");
  };
  const sys_days firstNight = today - sys_days::duration{nights};
  std::size_t next = 0;
  for (sys_days day = sys_days{days{lines.front().at / 86400}}; day <= today; day += days{1}) {
    const int64_t rotation = Seconds(day, 10);
    const int64_t evening = Seconds(day, 23 * 3600 + 30 * 60);
    auto write = [&](int64_t until) {
      std::string text;
      int64_t last = 0;
      for (; next < lines.size() && lines[next].at < until; ++next) {
        text += lines[next].text + "\r\n";
        last = lines[next].at;
      }
      if (text.empty()) return;
      std::ofstream(live, std::ios::app | std::ios::binary) << text;
      stamp(live, last);
    };
    write(rotation);
    if (day > sys_days{days{lines.front().at / 86400}}) rotate();
    write(evening);
    if (day < firstNight || day >= today) continue;
    const year_month_day d = Ymd(day);
    station.now = LocalDateTime{static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                                static_cast<int>(static_cast<unsigned>(d.day())), 0, 23, 30, 0, 0};
    std::string output;
    EXPECT_EQ(station.Run(&output), 0) << output;
  }
  station.ClearReports();
}

// ---- The periods and the days they stand for, by the test's calendar.

struct PeriodCase {
  const char* text;  // nullptr: no period (the default)
  const char* name;
};

const PeriodCase kPeriods[] = {
    {nullptr, "default"}, {"0", "0"}, {"1", "1"}, {"7-7", "7-7"},
    {"30-30", "30-30"},   {"28/12-04/01", "28/12-04/01"}, {"300-366", "300-366"},
};

void PeriodDays(const char* period, sys_days today, sys_days& first, sys_days& last) {
  const std::string p = period == nullptr ? "" : period;
  auto back = [&](int n) { return today - sys_days::duration{n}; };
  if (p.empty()) {
    // Every day of the year: from the day after today's date a year ago.
    const year_month_day t = Ymd(today);
    const year_month_day ago = year{static_cast<int>(t.year()) - 1} / t.month() / t.day();
    first = (ago.ok() ? sys_days{ago} : sys_days{year{static_cast<int>(t.year()) - 1} / t.month() / std::chrono::last}) +
            days{1};
    last = today;
  } else if (p == "0") {
    first = last = today;
  } else if (p == "1") {
    first = last = back(1);
  } else if (p == "7-7") {
    first = back(7);
    last = back(1);
  } else if (p == "30-30") {
    first = back(30);
    last = back(1);
  } else if (p == "300-366") {
    first = back(300);
    last = first + days{365};
  } else {
    const int y = (Month(today) == 12 && Day(today) >= 28) ? Year(today) : Year(today) - 1;
    first = DayOf(y, 12, 28);
    last = DayOf(y + 1, 1, 4);
  }
}

// ---- Runs.

// The total report's template: one row per session, its node.
constexpr const char* kTotalTemplate = "%body\nS|@Address\n%end\n";

std::set<int> NodesOf(const std::string& report) {
  std::set<int> nodes;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("S|2:5020/", 0) == 0) nodes.insert(std::stoi(line.substr(9)));
  }
  return nodes;
}

struct Outcome {
  std::map<std::string, std::string> reports;
  std::set<int> exported;              // nodes of the archive's export of the period's sessions
  std::map<int, std::string> lastSeen;  // "last" of each node in the export of the period's nodes
};

// The archive's export of the period, in CSV, as the program writes it on
// standard output.
std::vector<std::vector<std::string>> Export(const ArchiveStation& station, const LocalDateTime& now,
                                             const char* what) {
  test::TestContext tc;
  tc.platform.home = station.home.str();
  tc.platform.now = now;
  tc.ctx.run.args = {"--export=csv", std::string("--what=") + what};
  std::ostringstream csv;
  std::streambuf* console = std::cout.rdbuf(csv.rdbuf());
  const int code = RunQorva(tc.ctx);
  std::cout.rdbuf(console);
  EXPECT_EQ(code, 0) << tc.Output();
  // No field of these sessions holds a comma or a quote.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv.str());
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t at = 0;
    for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
      row.push_back(line.substr(at, comma - at));
    row.push_back(line.substr(at));
  }
  return rows;
}

int NodeOf(const std::string& address) { return std::stoi(address.substr(address.find('/') + 1)); }

// Runs the station for the period, then exports the period from its
// archive.
Outcome RunStation(ArchiveStation& station, const InputCase& c, const char* period, const LocalDateTime& now,
                   const std::string& links) {
  Outcome outcome;
  // Every node is an expected link: the silent-links report and the page
  // tell when each one was last seen.
  std::string extra = c.links ? "statistics silent\nlinks" + links + "\n" : std::string();
  if (period != nullptr) extra += std::string("period ") + period + "\n";
  station.Configure(c.archive, extra);
  station.now = now;
  std::string output;
  EXPECT_EQ(station.Run(&output), 0) << output;
  outcome.reports = station.Reports();
  if (!c.archive) return outcome;
  // The export of the same period from the archive: its sessions, and its
  // nodes with when each was last seen.
  for (const auto& row : Export(station, now, "sessions")) {
    for (const std::string& field : row) {
      if (field.rfind("2:5020/", 0) == 0) {
        outcome.exported.insert(NodeOf(field));
        break;
      }
    }
  }
  const auto nodes = Export(station, now, "nodes");
  if (nodes.empty()) return outcome;
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(nodes[0].begin(), nodes[0].end(), name) - nodes[0].begin());
  };
  const std::size_t address = column("address"), last = column("last");
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (address < nodes[i].size() && last < nodes[i].size()) outcome.lastSeen[NodeOf(nodes[i][address])] = nodes[i][last];
  }
  return outcome;
}

Outcome RunInput(const InputCase& c, const char* period, const std::vector<Line>& lines, const LocalDateTime& now,
                 int64_t nowSeconds, const std::string& links) {
  ArchiveStation station;
  WriteFile(station.home.path() / "StT.Tpl", kTotalTemplate);
  WriteInput(station, c.input, lines, nowSeconds);
  if (c.input != Input::kOneLog) station.logWords = " rotated";
  return RunStation(station, c, period, now, links);
}

struct Today {
  int year, month, day;
};

const Today kTodays[] = {{2027, 1, 1}, {2027, 1, 4}, {2028, 2, 28}, {2028, 2, 29}, {2028, 3, 1},
                         {2027, 6, 30}, {2027, 12, 31}};

TEST(DateSweep, ReportsHoldTheSessionsBegunOnThePeriodsDaysFromEveryInput) {
  for (const Today& t : kTodays) {
    const sys_days today = DayOf(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    const LocalDateTime now{t.year, t.month, t.day, 0, 23, 30, 0, 0};
    const int64_t nowSeconds = Seconds(today, 23 * 3600 + 30 * 60);
    const std::vector<Session> sessions = Sessions(today);
    std::vector<Line> lines;
    std::string links;
    for (const Session& s : sessions) {
      SessionLines(s, lines);
      links += " 2:5020/" + std::to_string(s.node);
    }
    // The nightly archive is fed once and read for every period.
    ArchiveStation nightly;
    WriteFile(nightly.home.path() / "StT.Tpl", kTotalTemplate);
    FeedNightly(nightly, lines, today, 14);
    for (const PeriodCase& p : kPeriods) {
      const std::string when = std::to_string(t.day) + "/" + std::to_string(t.month) + "/" + std::to_string(t.year) +
                               ", period " + p.name;
      SCOPED_TRACE(when);
      sys_days first, last;
      PeriodDays(p.text, today, first, last);
      std::set<int> expected;
      std::map<int, std::string> lastSeen;  // the end of each node's one session
      for (const Session& s : sessions) {
        if (s.day < first || s.day > last) continue;
        expected.insert(s.node);
        const int64_t end = Seconds(s.day, s.start + s.length);
        const sys_days endDay{days{end / 86400}};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", Year(endDay), Month(endDay), Day(endDay),
                      static_cast<int>(end % 86400 / 3600), static_cast<int>(end % 3600 / 60),
                      static_cast<int>(end % 60));
        lastSeen[s.node] = text;
      }

      std::map<bool, std::map<std::string, std::string>> references;  // by `links`
      for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.input == Input::kNightly ? RunStation(nightly, c, p.text, now, links)
                                                            : RunInput(c, p.text, lines, now, nowSeconds, links);
        const auto total = outcome.reports.find("log.stt");
        ASSERT_NE(total, outcome.reports.end());
        EXPECT_EQ(NodesOf(total->second), expected) << total->second;
        if (c.archive) {
          EXPECT_EQ(outcome.exported, expected);
          EXPECT_EQ(outcome.lastSeen, lastSeen);
        }
        std::map<std::string, std::string>& reference = references[c.links];
        if (reference.empty()) {
          reference = outcome.reports;
        } else {
          test::ExpectSameReports(outcome.reports, reference, when + ", " + c.name);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qorva
