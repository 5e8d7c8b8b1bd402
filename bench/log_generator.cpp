/*
 * Writes a synthetic mailer log in the line style of one of three mailers, drawing its variety
 * from a single pseudo-random stream. GenerateLog builds a fixed table of remote systems, then
 * loops: it picks one, has the session function for the chosen mailer write a whole session, and
 * moves the clock to the next start until enough bytes exist. The session functions share a
 * SessionWriter, which holds the current time and process id and stamps each line before passing
 * it to LogWriter, which buffers, counts and writes. Since all choices come from one Random,
 * adding, removing or reordering a draw changes everything after it.
 */
#include "bench/log_generator.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/calendar.h"
#include "core/text.h"

namespace qorva::bench {
namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Monday comes first, which the weekday arithmetic in GenerateLog relies on; the name becomes part
// of a bundle's file extension.
constexpr const char* kWeekdays[7] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
constexpr char kSessionMark = static_cast<char>(0xFE);  // T-Mail's session start/end mark

// A small, fast, deterministic generator: the same log every time.
class Random {
 public:
  uint32_t Next() {
    // A linear congruential step whose unsigned arithmetic wraps modulo 2^64. The low bits of such
    // a state repeat with short periods, so the shift drops them and returns the upper 31 bits.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // n must be positive: zero would divide by zero, and a negative value would turn into a huge
  // unsigned one.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  // Both ends are included, so Between(5, 12) has eight possible results. high must not be less
  // than low.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_ = 0x5eed2026ULL;
};

// A remote system drawn once and then reused, so an address keeps the same station, sysop, mailer
// and password setting through the whole log.
struct Node {
  std::string address;  // "2:5020/118" or with a point
  std::string station;
  std::string sysop;
  std::string mailer;
  std::string host;     // TCP host name for BinkD lines
  bool protectedLink = false;
};

// Sysop names with a few code page 866 ones, as sysops write them.
constexpr const char* kFirstNames[] = {"Sergey", "Pavel", "Dmitry", "Olga", "Anton", "Ivan",
                                       "Nikolai", "Andrey", "Gleb", "Boris", "Elena", "Yuri",
                                       "\x80\xAB\xA5\xAA\xE1\xA5\xA9", "\x8C\xA8\xE5\xA0\xA8\xAB"};
constexpr const char* kLastNames[] = {"Ivanov", "Orlov", "Volkov", "Smirnova", "Kuzmin",
                                      "Petrov", "Belov", "Kuznetsov", "Melnikov", "Godunov",
                                      "Sokolov", "\x8F\xA5\xE2\xE0\xAE\xA2"};
constexpr const char* kStationWords[] = {"Kitezh", "Piter", "Kyiv", "Minsk", "Moscow", "Tver",
                                         "Old Mill", "Home", "Klin", "Dubna", "Volga", "North"};
constexpr const char* kStationKinds[] = {"BBS", "Station", "Gate", "Hub", "Point", "Node"};
constexpr const char* kTmailMailers[] = {"T-Mail 2600/Win32", "T-Mail 2600/DOS", "T-Mail 2608/OS2",
                                         "Argus 4.0", "Bink/+ 1.0/OS2", "Mainboard 2.1",
                                         "binkd/1.1a-115/Linux binkp/1.1"};
constexpr const char* kBinkdMailers[] = {"binkd/1.1a-115/Linux binkp/1.1", "binkd/1.0.4/Win32 binkp/1.1",
                                         "binkd/1.1a-99/FreeBSD binkp/1.1", "Argus/3.210 binkp/1.1",
                                         "mbcico/1.0.6 binkp/1.0"};
constexpr const char* kGpmMailers[] = {"T-Mail 2600/Win32", "GPM mailer 3.1/DOS", "FrontDoor 2.26",
                                       "binkd/1.1a-115/Linux", "Argus 4.0"};
constexpr const char* kFileEchoNames[] = {"nodediff", "fidonews", "nl_list", "softlist", "t-mail",
                                          "points", "linux-howto", "files"};

// The list length is deduced from the array type, so this works only on real arrays. MakeNodes
// gets its mailers as a pointer and therefore needs the count beside it.
template <std::size_t N>
const char* Pick(Random& rng, const char* const (&list)[N]) {
  return list[rng.Below(static_cast<int>(N))];
}

// `count` different addresses: nodes of nine nets, some of them points.
std::vector<Node> MakeNodes(Random& rng, int count, const char* const* mailers, int mailerCount) {
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) {
    Node n;
    // The net cycles fastest and the node number rises after each nine entries, so net and node
    // alone are unique for the first 270000 entries. For i = 22 the net is 5000 + 10 * 4 = 5040
    // and the node is 1 + 2 = 3.
    int net = 5000 + 10 * (i % 9);
    n.address = "2:" + IntToText(net) + "/" + IntToText(1 + i / 9 % 30000);
    // Each eleventh entry also becomes a point; i = 22 gives 1 + 22 % 5 = 3, so the full address
    // is 2:5040/3.3.
    int point = i / 270000 + (i % 11 == 0 ? 1 + i % 5 : 0);
    if (point > 0) n.address += "." + IntToText(point);
    n.station = std::string(Pick(rng, kStationWords)) + " " + Pick(rng, kStationKinds);
    n.sysop = std::string(Pick(rng, kFirstNames)) + " " + Pick(rng, kLastNames);
    n.mailer = mailers[rng.Below(mailerCount)];
    // The running index makes the host name unique even where the net repeats.
    n.host = "f" + IntToText(i) + ".n" + IntToText(net) + ".z2.example.net";
    n.protectedLink = rng.Chance(70);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

struct Transfer {
  std::string name;
  int32_t size = 0;
  int32_t cps = 0;
  bool received = false;
  bool cancelled = false;
  // Whole seconds, rounded down: 5000 bytes at 3000 cps take 1 second, and a very small file takes
  // 0. The inner limit keeps a zero cps from dividing by zero.
  int32_t Seconds() const { return std::max<int32_t>(0, size / std::max<int32_t>(1, cps)); }
};

// Draws the files of one session, from none to four, with speeds between a third of maxCps and
// maxCps. weekday must be 0 to 6 because it indexes kWeekdays.
std::vector<Transfer> MakeTransfers(Random& rng, int maxCps, int weekday) {
  std::vector<Transfer> files;
  int count = rng.Below(5);
  for (int i = 0; i < count; ++i) {
    Transfer f;
    // Of the ten values, 0 to 4 give a packet, 5 to 7 a bundle named after the weekday, and 8 and
    // 9 a file from a file echo, so half of the files are packets.
    int kind = rng.Below(10);
    if (kind < 5) {
      f.name = HexText(rng.Next(), 8) + ".pkt";
      f.size = rng.Between(300, 60000);
    } else if (kind < 8) {
      f.name = "0000" + HexText(rng.Next() & 0xFFFF, 4) + "." + kWeekdays[weekday] +
               IntToText(rng.Below(10));
      f.size = rng.Between(2000, 700000);
    } else {
      std::string base = Pick(rng, kFileEchoNames);
      f.name = base + (rng.Chance(50) ? ".zip" : ".tic");
      f.size = rng.Between(400, 4000000);
    }
    f.cps = rng.Between(maxCps / 3, maxCps);
    f.received = rng.Chance(55);
    f.cancelled = rng.Chance(3);
    files.push_back(std::move(f));
  }
  return files;
}

// Minutes are not carried into hours: 4000 seconds has 66 minutes and 40 seconds.
std::string MinSec(int32_t seconds) {
  return IntToText(seconds / 60) + ":" + IntToText(seconds % 60, 2);
}

// 3725 seconds splits into 1 hour, 62 % 60 = 2 minutes and 5 seconds.
std::string HourMinSec(int32_t seconds) {
  return IntToText(seconds / 3600) + ":" + IntToText(seconds / 60 % 60, 2) + ":" +
         IntToText(seconds % 60, 2);
}

std::string TimeOfDay(const CalendarRecord& d) {
  return IntToText(d.hour, 2) + ":" + IntToText(d.minute, 2) + ":" + IntToText(d.second, 2);
}

// Buffered line output with the mailer's line end.
class LogWriter {
 public:
  // The file stays the caller's to close, and lineEnd is only viewed, so its text must outlive the
  // writer. The extra 1024 bytes leave room for the line that crosses the flush limit, usually
  // without a reallocation.
  LogWriter(std::FILE* file, std::string_view lineEnd) : file_(file), lineEnd_(lineEnd) {
    buffer_.reserve(kFlushAt + 1024);
  }
  void Line(std::string_view text) {
    buffer_ += text;
    buffer_ += lineEnd_;
    ++lines_;
    if (buffer_.size() >= kFlushAt) Flush();
  }
  // A failed write is remembered, so the result of the last Flush covers the earlier ones that
  // Line starts and ignores. The bytes are counted even when the write fails, which lets the loop
  // in GenerateLog end on a full disk. There is no flush on destruction; the owner must call this
  // before closing the file.
  bool Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      failed_ = true;
    bytes_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
    return !failed_;
  }
  // Includes what is still in the buffer, so the size is exact after every line and not only after
  // a flush.
  int64_t Bytes() const { return bytes_ + static_cast<int64_t>(buffer_.size()); }
  int64_t Lines() const { return lines_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string_view lineEnd_;
  std::string buffer_;
  int64_t bytes_ = 0;
  int64_t lines_ = 0;
  bool failed_ = false;
};

// One session's lines; `at` is the session's start, each line may move it on.
class SessionWriter {
 public:
  SessionWriter(LogWriter& out, LogKind kind) : out_(out), kind_(kind) {}
  // Seconds since 1970. Session code moves it on before writing a line that should carry the later
  // time.
  int32_t at = 0;
  // Printed in BinkD lines only. A session switches it back and forth to show which process is
  // speaking.
  int pid = 0;

  void Tmail(std::string_view text) {
    CalendarRecord d = SecondsToDate(at);
    out_.Line(IntToText(d.day, 2) + "/" + IntToText(d.month, 2) + " " + TimeOfDay(d) + " " +
              std::string(text));
  }
  // BinkD and the GPM family share the "M dd Mon hh:mm:ss " head.
  void Marked(char mark, std::string_view text) {
    CalendarRecord d = SecondsToDate(at);
    std::string line(1, mark);
    // Months count from 1 while the name table starts at 0.
    line += " " + IntToText(d.day, 2) + " " + kMonthNames[d.month - 1] + " " + TimeOfDay(d) + " ";
    if (kind_ == LogKind::kBinkd) {
      line += "[" + IntToText(pid) + "] ";
    } else {
      line += "GPM  ";
    }
    line += text;
    out_.Line(line);
  }

 private:
  LogWriter& out_;
  LogKind kind_;
};

// Bytes and completed files of one session, summed for its closing line. Only the BinkD closing
// line prints the file counts.
struct Totals {
  int64_t received = 0;
  int64_t sent = 0;
  int receivedFiles = 0;
  int sentFiles = 0;
};

// ---- T-Mail -------------------------------------------------------------

constexpr const char* kTmailProtocols[][3] = {
    {"Hydra", "hs-16", "hr-16"}, {"Janus", "js-16", "jr-16"},
    {"ZModem", "zs-1k", "zr-1k"}, {"ZedZap", "zs-Zap,8k", "zr-Zap,8k"}};

// Returns true once the handshake is reached, even if the password then fails, and false for a
// call that never connects. The caller counts sessions by this result.
bool TmailSession(SessionWriter& w, Random& rng, const Node& n, int weekday) {
  bool outgoing = rng.Chance(50);
  bool tcp = rng.Chance(30);
  std::string connect = tcp ? "CONNECT TCP/IP"
                            : (rng.Chance(50) ? "CONNECT 33600/ARQ/V34/LAPM/V42BIS" : "CONNECT 31200/ARQ/V34");
  if (outgoing) {
    w.Tmail("Calling " + n.address + ", " + n.station);
    w.at += rng.Between(5, 40);
    // An unanswered call ends here without any session mark, since the start mark is written only
    // after the connect line.
    if (rng.Chance(15)) {
      w.Tmail(rng.Chance(70) ? "Modem reports: <BUSY>" : "Modem reports: <NO CARRIER>");
      return false;
    }
    w.Tmail("Modem reports: <" + connect + ">");
    ++w.at;
    w.Tmail(std::string(1, kSessionMark) + " Outgoing call: " + connect);
  } else {
    // A TCP/IP call has no modem ring, so it starts directly with the session mark.
    if (!tcp) {
      w.Tmail("Ring detected: RING");
      w.at += rng.Between(5, 12);
    }
    w.Tmail(std::string(1, kSessionMark) + " Incoming call: " + connect);
  }
  w.at += rng.Between(2, 6);
  // The bound must equal the number of rows in kTmailProtocols. In a row, column 1 labels sent
  // files and column 2 received ones.
  const auto& proto = kTmailProtocols[rng.Below(4)];
  w.Tmail(std::string("Handshake: EMSI, protocol: ") + proto[0] + ", Version 2.0");
  w.Tmail(n.address + "@fidonet, using " + n.mailer);
  w.Tmail("Sysop: " + n.sysop + ", " + n.station);
  // A refused password leaves a start mark with no matching end mark and no byte totals.
  if (rng.Chance(4)) {
    w.Tmail("Password mismatch: received \"********\"");
    w.Tmail("Handshake failure.");
    return true;
  }
  ++w.at;
  if (n.protectedLink) w.Tmail("Password protected session");
  if (rng.Chance(10)) w.Tmail("? Unlisted node");
  int32_t start = w.at;
  Totals t;
  for (const Transfer& f : MakeTransfers(rng, tcp ? 30000 : 3300, weekday)) {
    // The clock moves first, so the line carries the time at which the transfer ended.
    w.at += f.Seconds();
    std::string head = std::string(f.received ? proto[2] : proto[1]) + " " + f.name + " " + IntToText(f.size);
    // A cancelled file uses its full transfer time but adds nothing to the totals here, while
    // GpmSession counts half of its size.
    if (f.cancelled) {
      w.Tmail(head + " cancelled at pos " + IntToText(f.size / 2));
      continue;
    }
    w.Tmail(head + " ok: " + MinSec(f.Seconds()) + ", " + IntToText(f.cps) + " cps");
    (f.received ? t.received : t.sent) += f.size;
  }
  w.at += 1;
  // The mawk summary in the benchmark finds this line by its fifth word, "bytes", and reads
  // received before sent, so word positions and order must stay. The 5 to 30 seconds added to the
  // duration are only printed and do not move the clock.
  w.Tmail(std::string(1, kSessionMark) + " " + n.address + ", bytes " + IntToText(t.received) + "/" +
          IntToText(t.sent) + ", time " + HourMinSec(w.at - start + rng.Between(5, 30)));
  // One session in five is followed by a tosser run. It comes after the end mark, so it delays the
  // next session without lengthening this one.
  if (rng.Chance(20)) {
    w.at += rng.Between(30, 600);
    w.Tmail("! Running C:\\FIDO\\TOSSER.EXE -toss");
    w.at += rng.Between(5, 60);
    w.Tmail("Returned to T-Mail with errorlevel 0");
  }
  return true;
}

// ---- BinkD --------------------------------------------------------------

void BinkdFiles(SessionWriter& w, Random& rng, const Node& n, int weekday, Totals& t) {
  for (const Transfer& f : MakeTransfers(rng, 120000, weekday)) {
    // Both lines of a file are written after this step, so its opening and completion lines carry
    // the same time.
    w.at += f.Seconds();
    std::string cps = IntToText(f.cps) + "." + IntToText(rng.Below(100), 2) + " CPS, ";
    if (f.received) {
      w.Marked('-', "receiving " + f.name + " (" + IntToText(f.size) + " byte(s), off 0)");
      // A cancelled file leaves only its opening line and enters neither the byte totals nor the
      // file counts.
      if (f.cancelled) continue;
      w.Marked('+', f.name + " -> /var/spool/ftn/inbound/" + f.name);
      w.Marked('+', "rcvd: " + f.name + " (" + IntToText(f.size) + ", " + cps + n.address + "@fidonet)");
      t.received += f.size;
      ++t.receivedFiles;
    } else {
      std::string path = "/var/spool/ftn/outbound/" + f.name;
      w.Marked('+', "sending " + path + " as " + f.name + " (" + IntToText(f.size) + ")");
      if (f.cancelled) continue;
      w.Marked('+', "sent: " + path + " (" + IntToText(f.size) + ", " + cps + n.address + "@fidonet)");
      t.sent += f.size;
      ++t.sentFiles;
    }
  }
}

void BinkdHandshake(SessionWriter& w, Random& rng, const Node& n) {
  w.Marked('-', "SYS " + n.station);
  w.Marked('-', "ZYZ " + n.sysop);
  w.Marked('-', "LOC Moscow, Russia");
  w.Marked('-', "NDL 115200,TCP,BINKP");
  w.Marked('-', "VER " + n.mailer);
  w.Marked('+', "addr: " + n.address + "@fidonet");
  if (rng.Chance(3)) w.Marked('?', "`" + HexText(rng.Next(), 8) + "': incorrect password");
}

// Writes the lines of several processes: an incoming call has the server and one child, an
// outgoing one a client manager and its child. With nextPid at 3000, an incoming session takes
// 3001, and an outgoing one takes 3001 for the manager and 3002 for the call. Returns false when
// no handshake takes place.
bool BinkdSession(SessionWriter& w, Random& rng, const Node& n, int weekday, int& nextPid) {
  // Lies below the range GenerateLog hands out, which starts at 3001, so the server's id never
  // equals a session's.
  const int server = 2210;
  bool outgoing = rng.Chance(45);
  int manager = 0;
  w.pid = ++nextPid;
  if (outgoing) {
    manager = w.pid;
    w.Marked(' ', "BEGIN, binkd/1.1a-115/Linux -p -P " + n.address + " /etc/binkd/binkd.conf");
    w.Marked(' ', "clientmgr started");
    w.pid = ++nextPid;
    w.Marked('+', "call to " + n.address + "@fidonet");
    w.Marked(' ', "trying " + n.host + " [192.0.2." + IntToText(rng.Below(250)) + "]:24554...");
    if (rng.Chance(12)) {
      w.at += 21;
      w.Marked('?', "connection to " + n.address + "@fidonet failed: Connection timed out");
      w.Marked('+', "holding " + n.address + "@fidonet");
      w.pid = manager;
      w.Marked(' ', "rc(" + IntToText(w.pid) + ")=0");
      w.Marked(' ', "the queue is empty, quitting...");
      return false;
    }
    ++w.at;
    w.Marked(' ', "connected");
    w.Marked('+', "outgoing session with " + n.host + ":24554");
  } else {
    int child = w.pid;
    std::string ip = "192.0.2." + IntToText(rng.Below(250));
    // The server logs the accepted connection under its own id, and the child then continues under
    // another, so the two lines cannot be joined by process id.
    w.pid = server;
    w.Marked('-', "incoming from " + ip + " (" + IntToText(rng.Between(30000, 60000)) + ")");
    w.pid = child;
    if (rng.Chance(2)) {
      // A connection that breaks before the session starts: the server's
      // line is never followed by a session line.
      w.Marked('?', "recv: Connection reset by peer");
      w.pid = server;
      w.Marked(' ', "rc(" + IntToText(child) + ")=0");
      return false;
    }
    w.Marked('+', "incoming session with " + n.host + " [" + ip + "]");
  }
  BinkdHandshake(w, rng, n);
  if (n.protectedLink) w.Marked('+', "pwd protected session (MD5)");
  Totals t;
  BinkdFiles(w, rng, n, weekday, t);
  ++w.at;
  // The mawk summary looks for "done" as the sixth word and takes the bytes from the twelfth after
  // its opening bracket. Sent comes before received here, the reverse of the other two mailers.
  w.Marked('+', std::string("done (") + (outgoing ? "to " : "from ") + n.address + "@fidonet, OK, S/R: " +
                    IntToText(t.sentFiles) + "/" + IntToText(t.receivedFiles) + " (" + IntToText(t.sent) +
                    "/" + IntToText(t.received) + " bytes))");
  w.Marked(' ', "session closed, quitting...");
  // The end of the child is reported by its parent, so the child's id is saved before pid changes
  // to the manager or the server.
  int child = w.pid;
  w.pid = outgoing ? manager : server;
  w.Marked(' ', "rc(" + IntToText(child) + ")=0");
  if (outgoing) w.Marked(' ', "the queue is empty, quitting...");
  return true;
}

// ---- The GPM family -----------------------------------------------------

constexpr const char* kGpmProtocols[][2] = {{"Hydra", "HYD16"}, {"ZedZap", "ZAP16"}, {"ZModem", "ZMO16"}};

// Follows the same course as TmailSession but only for modem calls, and returns true under the
// same rule: a failed password still counts, a busy line does not.
bool GpmSession(SessionWriter& w, Random& rng, const Node& n, int weekday) {
  bool outgoing = rng.Chance(50);
  std::string connect = rng.Chance(50) ? "CONNECT 33600/ARQ/V34/LAPM/V42BIS" : "CONNECT 28800/ARQ/V34";
  if (outgoing) {
    w.Marked(' ', "Calling " + n.address + " [+7-495-" + IntToText(rng.Below(10000000), 7) +
                      "]: Attempt " + IntToText(rng.Between(1, 3)));
    w.at += rng.Between(10, 40);
    if (rng.Chance(15)) {
      w.Marked('=', "BUSY");
      return false;
    }
    w.Marked('=', connect);
    ++w.at;
    w.Marked(' ', "Outgoing call: " + connect);
  } else {
    w.Marked(' ', "RING detected");
    w.at += rng.Between(5, 12);
    w.Marked(' ', "Incoming call: " + connect);
  }
  w.at += rng.Between(2, 6);
  // The bound must equal the number of rows in kGpmProtocols.
  const auto& proto = kGpmProtocols[rng.Below(3)];
  w.Marked(' ', std::string("Establishing ") + proto[0] + " session");
  ++w.at;
  w.Marked(' ', "Remote address: " + n.address + "@fidonet");
  w.Marked(' ', "Remote software: " + n.mailer);
  w.Marked(' ', "Sysop: " + n.sysop);
  if (rng.Chance(4)) {
    w.Marked(' ', "Password mismatch");
    w.Marked(' ', "Handshake failed");
    return true;
  }
  if (n.protectedLink) w.Marked(' ', "Password protected session");
  int32_t start = w.at;
  Totals t;
  for (const Transfer& f : MakeTransfers(rng, 3300, weekday)) {
    w.at += f.Seconds();
    std::string head = std::string(proto[1]) + (f.received ? " R    " : " S    ") + f.name + ", " +
                       IntToText(f.size) + ", ";
    if (f.cancelled) {
      // The position is half the size, and the same half goes into the totals, so the closing line
      // agrees with what this line says was transferred.
      w.Marked('-', head + "cancelled at " + IntToText(f.size / 2) + ": carrier lost");
      (f.received ? t.received : t.sent) += f.size / 2;
      continue;
    }
    w.Marked('+', head + "OK: " + MinSec(f.Seconds()) + ", " + IntToText(f.cps) + " cps");
    (f.received ? t.received : t.sent) += f.size;
  }
  ++w.at;
  // The mawk summary expects "In/Out" as the seventh word, with the address before it and
  // received/sent after it.
  w.Marked('>', n.address + ", In/Out " + IntToText(t.received) + "/" + IntToText(t.sent) + ", Time " +
                    HourMinSec(w.at - start + rng.Between(20, 40)));
  return true;
}

}  // namespace

// The benchmark uses these names in its options, its table and the file names of stored logs, so
// changing one makes an existing log go unrecognized.
const char* LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::kTmail: return "tmail";
    case LogKind::kBinkd: return "binkd";
    case LogKind::kGpm: return "gpm";
  }
  return "?";
}

// The match is exact, including case, and kind keeps its old value when nothing matches. A new
// kind must be added to this list as well as to LogKindName.
bool LogKindFromName(const std::string& name, LogKind& kind) {
  for (LogKind k : {LogKind::kTmail, LogKind::kBinkd, LogKind::kGpm}) {
    if (name == LogKindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool GenerateLog(LogKind kind, const std::string& path, int64_t targetBytes, int nodeCount,
                 const LocalDateTime& today, GeneratedLog& result) {
  // Binary mode keeps the platform from translating the line ends chosen below.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  Random rng;
  std::vector<Node> nodes;
  // At least one node is made whatever nodeCount says, because picking from an empty table would
  // call Below(0).
  switch (kind) {
    case LogKind::kTmail: nodes = MakeNodes(rng, std::max(nodeCount, 1), kTmailMailers, std::size(kTmailMailers)); break;
    case LogKind::kBinkd: nodes = MakeNodes(rng, std::max(nodeCount, 1), kBinkdMailers, std::size(kBinkdMailers)); break;
    case LogKind::kGpm: nodes = MakeNodes(rng, std::max(nodeCount, 1), kGpmMailers, std::size(kGpmMailers)); break;
  }
  LogWriter out(file, kind == LogKind::kBinkd ? "\n" : "\r\n");
  SessionWriter w(out, kind);

  // Limiting the day to 28 keeps the date valid a year earlier: 29 February becomes 28 February,
  // and the day added below makes it 1 March.
  CalendarRecord first{today.year - 1, today.month, std::min(today.day, 28), 0, 0, 0};
  CalendarRecord last{today.year, today.month, today.day, 0, 0, 0};
  w.at = DateToSeconds(first) + 86400;
  const int32_t end = DateToSeconds(last) - 3600;  // yesterday evening at the latest
  int nextPid = 3000;
  if (kind == LogKind::kTmail) w.Tmail("Starting after normal shutdown");

  int64_t sessionCount = 0;
  int64_t rounds = 0;
  // The size is tested only between sessions, so the last one is complete and the log may run past
  // the target by its length.
  while (out.Bytes() < targetBytes) {
    const Node& n = nodes[static_cast<std::size_t>(rng.Below(static_cast<int>(nodes.size())))];
    // Day 0 gives index 3, "th", and day 4 gives 7 % 7 = 0, "mo".
    int weekday = static_cast<int>((w.at / 86400 + 3) % 7);  // 1970-01-01 was a Thursday
    // Tested before the session, which takes at most two ids, so none goes above 60002.
    if (nextPid > 60000) nextPid = 3000;
    bool session = false;
    switch (kind) {
      case LogKind::kTmail: session = TmailSession(w, rng, n, weekday); break;
      case LogKind::kBinkd: session = BinkdSession(w, rng, n, weekday, nextPid); break;
      case LogKind::kGpm: session = GpmSession(w, rng, n, weekday); break;
    }
    if (session) ++sessionCount;
    // Counts calls that never connect too, since their lines also fill the log, and is raised
    // before the division below so that it cannot be zero.
    ++rounds;
    // Spread the sessions evenly over the time left, judging the number of
    // sessions still to come by their average size so far.
    int64_t averageBytes = std::max<int64_t>(1, out.Bytes() / rounds);
    // With 1000 bytes per session so far and 1000000 bytes to go, 1000 sessions are left; if
    // 20000000 seconds remain, step is 20000 and the next gap is drawn from 1 to 40000, which
    // averages about one step. The lower limits of 1 cover a target already passed and a clock
    // already at the end.
    int64_t sessionsLeft = std::max<int64_t>(1, (targetBytes - out.Bytes()) / averageBytes);
    int64_t step = std::max<int64_t>(1, (end - w.at) / sessionsLeft);
    w.at += static_cast<int32_t>(rng.Between(1, static_cast<int>(std::min<int64_t>(step * 2, 1 << 30))));
    if (w.at > end) w.at = end;
  }
  // The flush must come before fclose, because the last lines are still in LogWriter's own buffer.
  // fclose can fail as well when it writes out the C library's buffer, so both results decide the
  // outcome. The counts in result are filled in even then.
  bool ok = out.Flush();
  if (std::fclose(file) != 0) ok = false;
  result.bytes = out.Bytes();
  result.lines = out.Lines();
  result.sessions = sessionCount;
  return ok;
}

}  // namespace qorva::bench
