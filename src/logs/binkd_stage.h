#pragma once
// BinkD log lines: each line names the process that wrote it, and the lines
// of several sessions interleave. Every line is rewritten into the T-Mail
// line that means the same and held back per process; when the process's
// session ends, its lines are handed to the T-Mail parser in the order
// they were logged (the replay), as if the log had held them one after the
// other. The text behind the process number is taken by the first row of a
// table (prefix, test, handler) that fits it.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qorva {

class ScanDiagnostics;
struct ScanPipe;

// A file binkd began to send or receive and has not yet logged as done.
struct BinkdTransfer {
  bool inbound = false;
  std::string name;         // the name as the file lines show it
  std::string wireName;     // the name on the wire ("sending PATH as NAME")
  int64_t size = -1;        // -1 unknown
  int64_t offset = 0;       // where the transfer began (a resumed file)
};

// One process slot.
struct BinkdSlot {
  bool used = false;        // the slot is claimed
  int64_t process = 0;      // process that owns the slot
  bool incoming = false;    // opened by an incoming connection
  bool awaitingSession = false;  // opened by the server manager's "incoming
                                 // from" line, not yet handed to the session
  bool connected = false;   // a connection line was written for it
  std::string note;         // "incoming from" text, later the remote's version
  std::string address;      // first remote address met (call or "addr:")
  bool addressed = false;   // the recognizer was given the remote's address
  // The held line that gives the recognizer the remote's address and
  // version ("ADDR, using VERSION"), -1 none: the "done" line puts the
  // address the session was for into it.
  int64_t addressLine = -1;
  std::string version;      // the remote's version text of that line
  // Ended by its "done" line with received files under way: binkd names
  // where each stopped ("receiving of NAME interrupted at N") behind that
  // line, so the session is replayed once it has, or at its process's next
  // other line.
  bool awaitingInterrupted = false;
  std::size_t summaryAt = 0;   // held line the "done" line's texts start at
  std::string summaryPrefix;   // date prefix of the "done" line
  std::string endedAddress;    // the address of the "done" line
  bool ended = false;       // a line that ends the session was written
  uint64_t sequence = 0;    // order in which slots were claimed
  std::string lastPrefix;   // T-Mail date prefix of the process's latest line
  int64_t bytesSent = 0;    // bytes of the files logged as sent
  int64_t bytesReceived = 0;  // bytes of the files logged as received
  std::vector<BinkdTransfer> transfers;  // files under way
  std::vector<std::string> lines;  // rewritten T-Mail lines, oldest first
  std::string failureText;  // the first error the process logged (FailureNote form)
};

// A session that ended with its "done" line: binkd may still log a file
// of it as interrupted behind that line.
struct BinkdEndedSession {
  int64_t process = 0;
  std::string address;              // the remote address of the "done" line
  std::vector<std::string> counted;  // files already counted as failed there
};

struct BinkdSlots {
  std::vector<BinkdSlot> slots;  // slot n is slots[n - 1]
  std::deque<BinkdEndedSession> recentlyEnded;  // the latest few, newest last
  std::unordered_map<int64_t, int> byProcess;  // process -> slot number
  // Slots waiting for their session, under each peer their note can name:
  // the note's first word and the text behind each "(" up to the next ")".
  std::unordered_multimap<std::string, int> awaitingByPeer;
  std::unordered_map<int64_t, int> awaitingOfProcess;  // process -> its waiting slots
  std::map<uint64_t, int> bySequence;  // claimed slots, oldest first
  int firstFree = 1;             // lowest free slot number
  int highest = 0;               // highest slot number used in this section
  int replaySlot = 0;            // slot being replayed; 0 = none
  std::deque<std::string> replay;  // lines of the replay not yet handed out
  uint64_t nextSequence = 1;
  std::size_t heldSlots = 0;     // slots claimed
  std::size_t heldLines = 0;     // rewritten lines held in all slots
};

// The T-Mail line prefix "dd/mm hh:mm:ss " built from the date of a BinkD
// (or third-mailer) line: day, "/", the month's number, the time. A month
// name other than "Jan" to "Dec" counts as 12.
std::string MailerDatePrefix(std::string_view line);

// A file that binkd logged as interrupted behind its session's "done" line:
// a failed file record of the session's node, unless already counted.
void FileOfEndedSession(ScanPipe& pipe, int64_t process, const std::string& line, const std::string& name);

// Rewrites one BinkD line (any length) into the slot of its process, using
// the current T-Mail pattern texts; may start a replay. The line itself is
// changed only when a "session with" line becomes a "connected" line.
void RewriteBinkdLine(ScanPipe& pipe, std::string& line);

// True while the stages must take their lines from NextReplayLine.
inline bool ReplayActive(const BinkdSlots& slots) { return slots.replaySlot != 0; }

// The next line of the replay in `line`; an empty line (and the end of the
// replay) once the slot's lines are used up.
void NextReplayLine(BinkdSlots& slots, std::string& line);

// At the end of a log: the sessions still open there (their process died,
// or the log was read while they ran) are replayed as failed
// sessions with what they logged so far, files under way counted as failed
// transfers. Slots of the server manager that no session took over stay for
// the leftovers report. Returns true when a replay was started.
bool EndOpenBinkdSessions(ScanPipe& pipe);

// Called when a section starts: writes what the last log left in the slots to
// the self-log, as ReportBinkdLeftovers does, and forgets every slot.
void ResetBinkdSlots(BinkdSlots& slots, ScanDiagnostics& diagnostics);

// Writes the lines that were never replayed to the self-log and frees them.
void ReportBinkdLeftovers(BinkdSlots& slots, ScanDiagnostics& diagnostics);

}  // namespace qorva
