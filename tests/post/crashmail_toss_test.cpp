// A real tosser reads the packets: crashmail tosses what the posting pass
// wrote into *.MSG areas, and every message is read back from there. The
// tosser exits 0 even when it rejects a packet, so each toss also looks for
// a renamed ".bad" packet, "!" lines in its log and messages in BAD, where
// it also puts a message whose MSGID it has seen before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include "app/driver.h"
#include "post/post_fixture.h"

namespace qorva {
namespace {

using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

const char* const kCrashmail = "/usr/bin/crashmail";

// A message of a *.MSG area: the 190-byte header and the text.
struct StoredMessage {
  std::string from, to, subject, date;
  uint16_t destNode = 0, origNode = 0, origNet = 0, destNet = 0, attributes = 0;
  std::string text;
  std::vector<std::string> Lines() const { return test::SplitAtCr(text); }
  // The lines that came from a report: those between the kludges (and a
  // continuation header) at the top and, at the bottom, the empty line
  // before the tear line (and a continued line before that).
  std::vector<std::string> ReportLines() const {
    const std::vector<std::string> lines = Lines();
    std::size_t begin = 0;
    while (begin < lines.size() && (lines[begin].rfind('\x01', 0) == 0 || lines[begin].rfind("AREA:", 0) == 0))
      ++begin;
    if (begin < lines.size() && lines[begin].rfind("\x10 Continued (part ", 0) == 0) ++begin;
    std::size_t end = lines.size();
    while (end > begin && lines[end - 1].rfind("--- ", 0) != 0) --end;
    end = end >= begin + 2 ? end - 2 : begin;  // the tear line and the empty line before it
    if (end > begin && lines[end - 1] == "\x10 Continued in the next message \x11") --end;
    return std::vector<std::string>(lines.begin() + static_cast<long>(begin),
                                    lines.begin() + static_cast<long>(end));
  }
};

std::string CField(const std::string& bytes, std::size_t at, std::size_t width) {
  const std::string field = bytes.substr(at, width);
  return field.substr(0, field.find('\0'));
}

StoredMessage ReadStoredMessage(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  StoredMessage m;
  if (bytes.size() < 190) return m;
  m.from = CField(bytes, 0, 36);
  m.to = CField(bytes, 36, 36);
  m.subject = CField(bytes, 72, 72);
  m.date = CField(bytes, 144, 20);
  m.destNode = test::Word(bytes, 166);
  m.origNode = test::Word(bytes, 168);
  m.origNet = test::Word(bytes, 172);
  m.destNet = test::Word(bytes, 174);
  m.attributes = test::Word(bytes, 186);
  m.text = bytes.substr(190);
  m.text = m.text.substr(0, m.text.find('\0'));
  return m;
}

class CrashmailTossTest : public test::PostTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kCrashmail))
      GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail); the toss test needs it";
    for (const char* dir : {"tosser/tmp", "tosser/outb", "tosser/msg/NETMAIL", "tosser/msg/BAD",
                            "tosser/msg/QORVA.STAT"})
      fs::create_directories(home.path() / dir);
    const std::string t = (home.path() / "tosser").string() + "/";
    const std::string inbound = outbound().string();
    // This system is 2:5020/1 (and its point 7); QORVA posts as node 9999
    // or its point 5, with a packet password. The demo station posts as
    // 2:5020/9999 to itself, so that address is this system's too.
    WriteFile(home.path() / "tosser" / "crashmail.prefs",
              "SYSOP \"Test\"\nLOGFILE \"" + t + "crashmail.log\"\nLOGLEVEL 6\nDEFAULTZONE 2\n"
              "INBOUND \"" + inbound + "\"\nOUTBOUND \"" + t + "outb\"\nTEMPDIR \"" + t + "tmp\"\n"
              "CREATEPKTDIR \"" + t + "tmp\"\nPACKETDIR \"" + t + "outb\"\nSTATSFILE \"" + t + "stats\"\n"
              "CHECKPKTDEST\nIMPORTSEENBY\nDUPEFILE \"" + t + "dupes\" 200\nDUPEMODE BAD\n"
              "AKA 2:5020/1.0\nDOMAIN \"FidoNet\"\nAKA 2:5020/1.7\nDOMAIN \"FidoNet\"\n"
              "AKA 2:5020/9999.0\nDOMAIN \"FidoNet\"\n"
              "NODE 2:5020/9999.0 \"\" \"Secret\"\nNODE 2:5020/9999.5 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" 2:5020/1.0 MSG \"" + t + "msg/NETMAIL\"\n"
              "AREA \"BAD\" 2:5020/1.0 MSG \"" + t + "msg/BAD\"\n"
              "AREA \"QORVA.STAT\" 2:5020/1.0 MSG \"" + t + "msg/QORVA.STAT\"\n"
              "EXPORT 2:5020/9999.0 2:5020/9999.5\n");
  }

  // Tosses every packet of the outbound, each run bounded in time, and
  // checks that crashmail took them all without complaint.
  void TossAll() {
    const std::vector<std::string> names = OutboundNames();
    ASSERT_FALSE(names.empty());
    const fs::path t = home.path() / "tosser";
    for (const std::string& name : names) {
      const std::string command = "timeout -k 5 60 " + std::string(kCrashmail) + " SETTINGS '" +
                                  (t / "crashmail.prefs").string() + "' TOSSFILE '" +
                                  (outbound() / name).string() + "' >>'" + (t / "console.txt").string() +
                                  "' 2>&1";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "crashmail did not finish: " << status;
    }
    const std::string log = ReadFile(t / "crashmail.log");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("!", 0), 0u) << line;
    EXPECT_TRUE(Messages("BAD").empty()) << log;
    for (const std::string& name : OutboundNames())
      EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".bad") << name << "\n" << log;
    EXPECT_TRUE(OutboundNames().empty()) << log;  // every packet was tossed and removed
  }

  // The messages of an area in the order they were tossed.
  std::vector<StoredMessage> Messages(const std::string& area) {
    std::map<int, fs::path> numbered;
    for (const fs::directory_entry& e : fs::directory_iterator(home.path() / "tosser" / "msg" / area)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") numbered[std::atoi(name.c_str())] = e.path();
    }
    std::vector<StoredMessage> messages;
    for (const auto& [number, path] : numbered) {
      const StoredMessage m = ReadStoredMessage(path);
      if (number == 1 && m.text.empty()) continue;  // the area's high-water mark
      messages.push_back(m);
    }
    return messages;
  }

  static std::string Numbered(const std::string& stem, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += stem + " " + std::to_string(i) + std::string(80, '.') + "\n";
    return text;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(CrashmailTossTest, EchomailSplitJoinedAndContinuedReachTheArea) {
  const std::string lines =
      "statistics total,summary,graphic\npostfiles 1 total,summary+graphic\narea qorva.stat\n"
      "frompkt 2:5020/9999\ntopkt 2:5020/1 Secret\nfrom QORVA robot\nsubj Statistics\n"
      "origin The test station\ntearline QORVA\n";
  Configure(lines);
  const std::string total = Numbered("total", 25);
  WriteReport(ReportKind::Total, total);
  WriteReport(ReportKind::Summary, "summary one\nsummary two\n");
  WriteReport(ReportKind::Graphic, "graphic one\n");
  PostSectionReports(ctx);
  ASSERT_TRUE(ctx.post.posted);
  // A second section on the same clock writes a packet of its own.
  ctx.run.messageSerial = 0;
  WriteReport(ReportKind::Total, "second section\n");
  PostSectionReports(ctx);
  ASSERT_TRUE(ctx.post.posted);
  ASSERT_EQ(OutboundNames(), (std::vector<std::string>{"3d78ee73.PKT", "3d78ee74.PKT"}));
  ASSERT_NO_FATAL_FAILURE(TossAll());

  const std::vector<StoredMessage> messages = Messages("QORVA.STAT");
  ASSERT_EQ(messages.size(), 5u);
  std::vector<std::string> totalLines;
  for (std::size_t k = 0; k < 3; ++k) {
    const StoredMessage& m = messages[k];
    EXPECT_EQ(m.from, "QORVA robot");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, "Statistics");
    EXPECT_EQ(m.date, "16 Dec 26  12:00:0" + std::to_string(k));
    // Echomail in a *.MSG area carries its origin in the MSGID and Origin lines.
    const std::vector<std::string> text = m.Lines();
    // The kludges as the tosser kept them: MSGID serials from the counter
    // (started at the clock in seconds), the character set and the zone.
    EXPECT_NE(std::find(text.begin(), text.end(), "\x01MSGID: 2:5020/9999 6b227d4" + std::to_string(k)),
              text.end());
    for (const char* kludge : {"\x01PID: QORVA/LNX 0.34.a11 (27-Feb-00)", "\x01" "CHRS: CP866 2", "\x01TZUTC: 0300"})
      EXPECT_NE(std::find(text.begin(), text.end(), kludge), text.end()) << kludge;
    if (k > 0) {
      EXPECT_NE(std::find(text.begin(), text.end(), "\x10 Continued (part " + std::to_string(k + 1) + ") \x11"),
                text.end());
    }
    EXPECT_EQ(std::find(text.begin(), text.end(), "\x10 Continued in the next message \x11") != text.end(), k < 2);
    EXPECT_NE(std::find(text.begin(), text.end(), " * Origin: The test station (2:5020/9999)"), text.end());
    EXPECT_NE(std::find(text.begin(), text.end(), "--- QORVA"), text.end());
    const std::vector<std::string> body = m.ReportLines();
    totalLines.insert(totalLines.end(), body.begin(), body.end());
  }
  EXPECT_EQ(totalLines, Lines(total));
  EXPECT_EQ(messages[3].ReportLines(), (std::vector<std::string>{"summary one", "summary two", "graphic one"}));
  EXPECT_EQ(messages[4].ReportLines(), std::vector<std::string>{"second section"});
  EXPECT_EQ(messages[4].date, "16 Dec 26  12:00:00");
  EXPECT_NE(messages[4].text.find("\x01MSGID: 2:5020/9999 6b227d44\r"), std::string::npos);
}

TEST_F(CrashmailTossTest, NetmailFromAPointToAPointReachesTheNetmailArea) {
  Configure("statistics total,summary\npostfiles 12 total,summary\narea NETMAIL pvt\n"
            "frompkt 2:5020/9999.5\ntopkt 2:5020/1.7\nto Sysop Name\n");
  WriteReport(ReportKind::Total, "total line\n");
  WriteReport(ReportKind::Summary, "summary line\n");
  PostSectionReports(ctx);
  ASSERT_TRUE(ctx.post.posted);
  ASSERT_NO_FATAL_FAILURE(TossAll());

  const std::vector<StoredMessage> messages = Messages("NETMAIL");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].ReportLines(), std::vector<std::string>{"total line"});
  EXPECT_EQ(messages[1].ReportLines(), std::vector<std::string>{"summary line"});
  for (const StoredMessage& m : messages) {
    EXPECT_EQ(m.from, "QORVA");
    EXPECT_EQ(m.to, "Sysop Name");
    EXPECT_EQ(m.subject, "Mailer statistics");
    EXPECT_EQ(m.origNet, 5020);
    EXPECT_EQ(m.origNode, 9999);
    EXPECT_EQ(m.destNet, 5020);
    EXPECT_EQ(m.destNode, 1);
    EXPECT_TRUE(m.attributes & 0x0001) << m.attributes;  // pvt
    const std::vector<std::string> text = m.Lines();
    for (const char* kludge : {"\x01INTL 2:5020/1 2:5020/9999", "\x01" "FMPT 5", "\x01TOPT 7"})
      EXPECT_NE(std::find(text.begin(), text.end(), kludge), text.end()) << kludge;
    EXPECT_NE(m.text.find("\x01Via 2:5020/9999.5 @20261216.090000.UTC QORVA 0.34"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("\x01TZUTC: 0300\r"), std::string::npos);
  }
}

// Forty sections finish within one hundredth of a second while the tosser
// takes every packet of its inbound as soon as it appears: each section's
// message arrives exactly once.
TEST_F(CrashmailTossTest, SectionsFinishingTogetherReachATosserThatTossesAsTheyAppearOnce) {
  Configure("statistics total\npostfiles 12 total\narea qorva.stat\nfrompkt 2:5020/9999\n"
            "topkt 2:5020/1 Secret\n");
  const fs::path t = home.path() / "tosser";
  const fs::path stop = t / "stop";
  const std::string toss = "timeout -k 5 60 " + std::string(kCrashmail) + " SETTINGS '" +
                           (t / "crashmail.prefs").string() + "' TOSS >>'" + (t / "console.txt").string() +
                           "' 2>&1";
  const pid_t tosser = ::fork();
  if (tosser == 0) {
    while (!fs::exists(stop)) std::system(toss.c_str());
    ::_exit(0);
  }
  constexpr int kSections = 40;
  for (int section = 1; section <= kSections; ++section) {
    ctx.run.messageSerial = 0;  // every section starts its counter again, on the same clock
    WriteReport(ReportKind::Total, "section " + std::to_string(section) + "\n");
    PostSectionReports(ctx);
    ASSERT_TRUE(ctx.post.posted) << section;
  }
  WriteFile(stop, "");
  int status = 0;
  ::waitpid(tosser, &status, 0);
  ASSERT_EQ(std::system(toss.c_str()), 0);

  std::map<std::string, int> seen;
  for (const StoredMessage& m : Messages("QORVA.STAT"))
    for (const std::string& line : m.ReportLines()) ++seen[line];
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSections));
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
  EXPECT_TRUE(Messages("BAD").empty()) << ReadFile(t / "crashmail.log");
  EXPECT_TRUE(OutboundNames().empty());
}

// A remote that puts control characters into its sysop and mailer names:
// they are replaced on the way from the binkd log into the store, so the
// tossed messages hold the names without them and nothing the remote sent
// becomes a kludge.
TEST_F(CrashmailTossTest, ControlCharactersARemoteSentNeverReachTheTossedMessage) {
  std::string log = ReadFile(fs::path(QORVA_SOURCE_DIR) / "examples" / "station" / "logs" / "binkd.log");
  const auto plant = [&](const std::string& line, const std::string& by) {
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    log.replace(at, line.size(), by);
  };
  plant("ZYZ Sergey Ivanov", "ZYZ \x01" "AREA:EVIL\x1b[2J\x07\x7fSergey");
  plant("VER binkd/1.0.4/Win32 binkp/1.1", "VER \x1b]0;owned\x07binkd/1.0.4");
  WriteFile(home.path() / "binkd.log", log);
  WriteFile(home.path() / "QORVA.ctl",
            "statistics total,summary,sysop,mailer\npostfiles 12 total,summary,sysop,mailer\n"
            "area qorva.stat\nfrompkt 2:5020/9999\ntopkt 2:5020/1 Secret\nareapath " + outbound().string() +
            "\nselflog " + home.str() + "self.log debug\n[1] log " + home.str() + "binkd.log\n");
  test::TestContext run;
  run.platform.home = home.str();
  ASSERT_EQ(RunQorva(run.ctx), 0) << run.Output();
  // At debug level every stored value is shown on the console as well.
  const std::string console = run.Output();
  EXPECT_NE(console.find("[>] Storing \""), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(TossAll());

  const std::vector<StoredMessage> messages = Messages("QORVA.STAT");
  ASSERT_FALSE(messages.empty());
  std::string all;
  for (const StoredMessage& m : messages) all += m.text;
  EXPECT_NE(all.find("?AREA:EVIL?[2J??Sergey"), std::string::npos) << all;
  for (const std::string* text : {static_cast<const std::string*>(&all), &console}) {
    for (char c : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(text->find(c), std::string::npos) << int(c);
    EXPECT_EQ(text->find("\x01" "AREA:EVIL"), std::string::npos);
  }
  // The program's own marks stay.
  EXPECT_NE(all.find("\x10 QORVA 0.34"), std::string::npos);
}

// The demo as `make demo` runs it: a copy of examples/station, the program
// started in it with its configuration; its packets are copied to `inbound`.
void RunDemo(const fs::path& home, const fs::path& demo, const fs::path& inbound) {
  fs::copy(fs::path(QORVA_SOURCE_DIR) / "examples" / "station", demo, fs::copy_options::recursive);
  for (const char* dir : {"outbound", "reports/binkd", "reports/t-mail", "reports/gpm"})
    fs::create_directories(demo / dir);
  const fs::path before = fs::current_path();
  fs::current_path(demo);
  test::TestContext run;
  run.platform.home = home.string() + "/";
  run.ctx.run.args = {"-c", (demo / "qorva.ctl").string()};
  const int rc = RunQorva(run.ctx);
  fs::current_path(before);
  ASSERT_EQ(rc, 0) << run.Output();
  ASSERT_TRUE(fs::exists(demo / "outbound" / "qorva.flg"));
  for (const fs::directory_entry& e : fs::directory_iterator(demo / "outbound"))
    if (e.path().extension() == ".PKT") fs::copy_file(e.path(), inbound / e.path().filename());
}

// The crashmail set-up of the sysop guide, exactly as written there but for
// the directories, tosses the demo's echomail into its area.
TEST_F(CrashmailTossTest, TheSysopGuidesSetUpTossesTheDemosPackets) {
  const std::string guide = ReadFile(fs::path(QORVA_SOURCE_DIR) / "docs" / "sysop-guide.md");
  const std::size_t from = guide.find("```\n", guide.find("crashmail (Debian package `crashmail`)"));
  ASSERT_NE(from, std::string::npos);
  std::string prefs = guide.substr(from + 4, guide.find("```", from + 4) - from - 4);
  ASSERT_NE(prefs.find("AKA 2:5020/9999.0"), std::string::npos) << prefs;
  const std::string root = (home.path() / "spool").string();
  for (const std::string dir : {"/var/spool/ftn", "/var/log"})
    for (std::size_t at; (at = prefs.find(dir)) != std::string::npos;) prefs.replace(at, dir.size(), root);
  for (const char* dir : {"inb", "outb", "tmp", "msg/netmail", "msg/bad", "msg/qorva.stat"})
    fs::create_directories(fs::path(root) / dir);
  WriteFile(fs::path(root) / "crashmail.prefs", prefs);
  ASSERT_NO_FATAL_FAILURE(RunDemo(home.path(), home.path() / "demo", fs::path(root) / "inb"));

  const std::string toss = "timeout -k 5 60 " + std::string(kCrashmail) + " SETTINGS '" + root +
                           "/crashmail.prefs' TOSS >'" + root + "/console.txt' 2>&1";
  ASSERT_EQ(std::system(toss.c_str()), 0);
  // Nothing the tosser could not write: its statistics file is named.
  const std::string console = ReadFile(fs::path(root) / "console.txt");
  EXPECT_EQ(console.find("Unable to open"), std::string::npos) << console;
  EXPECT_TRUE(fs::exists(fs::path(root) / "crashmail.stats")) << console;
  const std::string log = ReadFile(fs::path(root) / "crashmail.log");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("!", 0), 0u) << line;
  const auto count = [&](const char* area) {
    std::size_t n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(root) / "msg" / area))
      n += e.path().extension() == ".msg" && !ReadStoredMessage(e.path()).text.empty() ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count("qorva.stat"), 4u) << log;  // summary and graphic of sections 1 and 3
  EXPECT_EQ(count("bad"), 0u) << log;
}

TEST_F(CrashmailTossTest, TheDemoStationsPacketIsTossedIntoItsAreas) {
  const fs::path demo = home.path() / "demo";
  ASSERT_NO_FATAL_FAILURE(RunDemo(home.path(), demo, outbound()));
  // The demo's packets carry no password.
  const fs::path prefs = home.path() / "tosser" / "crashmail.prefs";
  std::string settings = ReadFile(prefs);
  settings.replace(settings.find("\"Secret\""), 8, "\"\"");
  WriteFile(prefs, settings);
  ASSERT_NO_FATAL_FAILURE(TossAll());

  // Sections 1 and 3 post the summary and graphic reports to the echo
  // area, section 2 as netmail; every message holds its report's lines.
  const std::vector<StoredMessage> echo = Messages("QORVA.STAT");
  const std::vector<StoredMessage> netmail = Messages("NETMAIL");
  ASSERT_EQ(echo.size(), 4u);
  ASSERT_EQ(netmail.size(), 2u);
  const auto report = [&](const std::string& log, char letter) {
    return Lines(ReadFile(demo / "reports" / log / (log + ".st" + letter)));
  };
  EXPECT_EQ(echo[0].ReportLines(), report("binkd", 'a'));
  EXPECT_EQ(echo[1].ReportLines(), report("binkd", 'g'));
  EXPECT_EQ(netmail[0].ReportLines(), report("t-mail", 'a'));
  EXPECT_EQ(netmail[1].ReportLines(), report("t-mail", 'g'));
  EXPECT_EQ(echo[2].ReportLines(), report("gpm", 'a'));
  EXPECT_EQ(echo[3].ReportLines(), report("gpm", 'g'));
  for (const StoredMessage& m : netmail) EXPECT_EQ(m.to, "SysOp");
}

// hpt is not packaged in Debian, so its set-up in the sysop guide cannot be
// tossed with here; it is checked against the rules hpt enforces when it
// reads its configuration.
TEST(HptSetUp, TheSysopGuidesConfigurationFollowsHptsRules) {
  const std::string guide = ReadFile(fs::path(QORVA_SOURCE_DIR) / "docs" / "sysop-guide.md");
  const std::size_t from = guide.find("```\n", guide.find("hpt (Husky;"));
  ASSERT_NE(from, std::string::npos);
  std::istringstream config(guide.substr(from + 4, guide.find("```", from + 4) - from - 4));
  std::map<std::string, std::string> values;
  std::vector<std::string> linkAkas;
  bool areaBeforeItsLink = false;
  for (std::string line; std::getline(config, line);) {
    std::istringstream words(line);
    std::string keyword, value;
    words >> keyword >> value;
    if (keyword.empty()) continue;
    values.emplace(keyword, value);
    if (keyword == "Aka") linkAkas.push_back(value);
    if (keyword == "EchoArea") {
      // EchoArea tag path -b msg link...: every link must be known by now.
      std::vector<std::string> rest{value};
      for (std::string w; words >> w;) rest.push_back(w);
      for (std::size_t i = 4; i < rest.size(); ++i)
        if (std::find(linkAkas.begin(), linkAkas.end(), rest[i]) == linkAkas.end()) areaBeforeItsLink = true;
    }
  }
  EXPECT_FALSE(areaBeforeItsLink) << "a Link block must come before the EchoArea line naming it";
  EXPECT_TRUE(values.count("MsgBaseDir")) << "hpt requires MsgBaseDir";
  ASSERT_TRUE(values.count("Inbound") && values.count("ProtInbound"));
  EXPECT_NE(values["Inbound"], values["ProtInbound"]) << "hpt requires two different inbounds";
  EXPECT_EQ(values["Address"], "2:5020/9999");
  EXPECT_FALSE(linkAkas.empty());
}

}  // namespace
}  // namespace qorva
