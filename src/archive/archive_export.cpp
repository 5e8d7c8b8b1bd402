#include "archive/archive_export.h"

#include <climits>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "config/config_run.h"
#include "config/section_settings.h"
#include "core/calendar.h"
#include "core/cp866.h"
#include "core/fatal.h"
#include "core/text.h"
#include "logs/failure_reason.h"
#include "logs/log_scan.h"
#include "platform/files.h"

namespace qorva {

namespace {

// One exported value: a number or a text.
struct Value {
  // Chooses which of the other two fields counts. Numbers go out bare in both formats, while text
  // may be quoted in CSV and is a string in JSON.
  bool isText = false;
  int64_t number = 0;
  std::string text;  // UTF-8
};

Value Number(int64_t n) { return Value{false, n, {}}; }
// The text must be UTF-8 already, so strings from the logs pass through Cp866ToUtf8 first: the
// JSON library's dump() throws by default on bytes that are not valid UTF-8.
Value Text(std::string t) { return Value{true, 0, std::move(t)}; }

// Point 0 is left out: zone 2, net 5020, node 100 gives "2:5020/100", and with point 5
// "2:5020/100.5".
std::string AddressString(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

}  // namespace

// "YYYY-MM-DD HH:MM:SS" of a record time (local time, as the logs give it).
std::string TimeString(int32_t t) {
  const CalendarRecord r = SecondsToDate(t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                r.second);
  return text;
}

namespace {
// The sysop and mailer in UTF-8: as the remote sent them, or converted.
std::string SysopText(const SessionRecord& r) { return r.sysopUtf8.empty() ? Cp866ToUtf8(r.sysop) : r.sysopUtf8; }
std::string MailerText(const SessionRecord& r) { return r.mailerUtf8.empty() ? Cp866ToUtf8(r.mailer) : r.mailerUtf8; }

// Indexed by SessionProtocol() of a session's flags, so the order must follow the protocol
// numbers.
const char* const kProtocolNames[] = {"none", "zmodem", "zedzap", "dirzap", "janus", "hydra", "hydra-hdx", "xmodem"};

// The columns of each kind, in order; one row is one Value per column.
const std::vector<std::string> kSessionHeader = {
    "address", "zone", "net", "node", "point", "start", "end", "start_time", "end_time", "online",
    "received", "sent", "incoming", "success", "protected", "bad_password", "unlisted", "emsi", "binkp",
    "protocol", "speed", "min_cps", "max_cps", "flags", "sysop", "mailer", "failure", "failure_text", "version"};

std::vector<Value> SessionRow(const SessionRecord& r) {
  const uint16_t f = r.flags;
  auto bit = [f](uint16_t mask) { return Number((f & mask) != 0 ? 1 : 0); };
  return {Text(AddressString(r.remote)), Number(r.remote.zone), Number(r.remote.net), Number(r.remote.node),
          Number(r.remote.point), Text(TimeString(r.startTime)), Text(TimeString(r.endTime)), Number(r.startTime),
          Number(r.endTime), Number(r.online), Number(r.received), Number(r.sent), bit(kIncoming), bit(kSuccess),
          bit(kProtected), bit(kBadPassword), bit(kUnlisted), bit(kEmsi), bit(kBinkp),
          Text(kProtocolNames[SessionProtocol(f)]), Number(r.speed), Number(r.minCps), Number(r.maxCps),
          Number(f), Text(SysopText(r)), Text(MailerText(r)),
          Text(r.failureReason == FailureReason::kNone ? std::string() : std::string(FailureReasonName(r.failureReason))),
          Text(Cp866ToUtf8(r.failureText)), Text(StoredTextAsUtf8(r.version))};
}

const std::vector<std::string> kFileHeader = {"address", "zone", "net", "node", "point", "session_start",
                                              "name", "start", "end", "start_time", "end_time", "size",
                                              "bytes", "complete", "outcome", "inbound"};

std::vector<Value> FileRow(const ArchivedFile& f) {
  return {Text(AddressString(f.remote)), Number(f.remote.zone), Number(f.remote.net), Number(f.remote.node),
          Number(f.remote.point), Number(f.sessionStart), Text(Cp866ToUtf8(f.file.name)),
          Text(TimeString(f.file.startTime)), Text(TimeString(f.file.endTime)), Number(f.file.startTime),
          Number(f.file.endTime), Number(f.file.size), Number(f.file.moved), Number(f.file.bytes >= 0 ? 1 : 0),
          Text(std::string(FileEndName(f.file.outcome))), Number(f.file.inbound)};
}

struct NodeTotals {
  int64_t sessions = 0, incoming = 0, outgoing = 0, failed = 0, online = 0, received = 0, sent = 0;
  int32_t first = 0, last = 0;
  std::string sysop, mailer;  // UTF-8
};

const std::vector<std::string> kNodeHeader = {"address", "zone", "net", "node", "point", "sessions",
                                              "incoming", "outgoing", "failed", "online", "received",
                                              "sent", "first", "last", "sysop", "mailer"};

std::vector<Value> NodeRow(const FtnAddress& a, const NodeTotals& t) {
  return {Text(AddressString(a)), Number(a.zone), Number(a.net), Number(a.node), Number(a.point),
          Number(t.sessions), Number(t.incoming), Number(t.outgoing), Number(t.failed), Number(t.online),
          Number(t.received), Number(t.sent), Text(TimeString(t.first)), Text(TimeString(t.last)),
          Text(t.sysop), Text(t.mailer)};
}

// Whether the text is a plain number ("-12", "3.5"): a spreadsheet reads
// it as one, and it runs nothing.
bool PlainNumber(std::string_view text) {
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// end, with its quotes doubled. Every field passes through here. Texts
// from the logs may have been stored with control characters by an older
// program: they are replaced. A text a spreadsheet would take for a
// formula (one beginning with "=", "+", "@", a tab, a CR, or "-" when it
// is not a number) gets a "'" in front and is quoted, as OWASP advises
// against CSV injection: a sysop or file name a remote chose never runs in
// the sysop's spreadsheet.
std::string CsvField(const Value& v) {
  if (!v.isText) return std::to_string(v.number);
  const std::string text = ReplaceAsciiControls(v.text);
  const char first = text.empty() ? '\0' : text[0];
  const bool formula = first == '=' || first == '+' || first == '@' || first == '\t' || first == '\r' ||
                       (first == '-' && !PlainNumber(text));
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = formula ? "\"'" : "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Writes rows as CSV (a header line first) or as a JSON array of objects,
// one object per line.
class RowWriter {
 public:
  // The header is kept by reference, so it must outlive the writer; the lists used here are
  // constants of the namespace. CSV puts out its header line at once, so an export without rows
  // still has one.
  RowWriter(ExportFormat format, const std::vector<std::string>& header, std::ostream& out)
      : format_(format), header_(header), out_(out) {
    if (format_ == ExportFormat::kCsv) {
      Write(HeaderValues());
    } else {
      out_ << "[";
    }
  }
  void Write(const std::vector<Value>& row) {
    if (format_ == ExportFormat::kCsv) {
      for (std::size_t i = 0; i < row.size(); ++i) out_ << (i == 0 ? "" : ",") << CsvField(row[i]);
      out_ << "\r\n";
      return;
    }
    // The ordered variant keeps the keys in column order; the plain json type would sort them by
    // name.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i].isText) {
        object[header_[i]] = row[i].text;
      } else {
        object[header_[i]] = row[i].number;
      }
    }
    // The separator goes before each object, so no comma trails the last one and the number of
    // rows needn't be known beforehand.
    out_ << (rows_++ == 0 ? "\n" : ",\n") << object.dump();
  }
  // Must be called once after the last row, as it closes the JSON array. Without rows the result
  // is "[]", otherwise the bracket stands on its own line.
  void Finish() {
    if (format_ == ExportFormat::kJson) out_ << (rows_ == 0 ? "]\n" : "\n]\n");
    out_.flush();
  }

 private:
  std::vector<Value> HeaderValues() const {
    std::vector<Value> values;
    for (const std::string& name : header_) values.push_back(Text(name));
    return values;
  }
  ExportFormat format_;
  const std::vector<std::string>& header_;
  std::ostream& out_;
  int64_t rows_ = 0;
};

// The exact period test, made after the archive's wider search by start time. A period without a
// test accepts every record.
bool Accepts(const ExportPeriod& period, int32_t start, int32_t end) {
  return !period.inPeriod || period.inPeriod(start, end);
}

}  // namespace

// Case doesn't matter. For an unknown word `format` keeps its value.
bool ParseExportFormat(const std::string& word, ExportFormat& format) {
  const std::string w = LowerCase(word);
  if (w == "csv") format = ExportFormat::kCsv;
  else if (w == "json") format = ExportFormat::kJson;
  else return false;
  return true;
}

bool ParseExportWhat(const std::string& word, ExportWhat& what) {
  const std::string w = LowerCase(word);
  if (w == "sessions") what = ExportWhat::kSessions;
  else if (w == "files") what = ExportWhat::kFiles;
  else if (w == "nodes") what = ExportWhat::kNodes;
  else return false;
  return true;
}

bool ExportArchive(Archive& archive, ExportFormat format, ExportWhat what, const ExportPeriod& period,
                   std::ostream& out) {
  bool ok = true;
  if (what == ExportWhat::kSessions) {
    RowWriter writer(format, kSessionHeader, out);
    ok = archive.ForEachSession(period.from, period.to, [&](const SessionRecord& r) {
      if (Accepts(period, r.startTime, r.endTime)) writer.Write(SessionRow(r));
      return true;
    });
    writer.Finish();
  } else if (what == ExportWhat::kFiles) {
    RowWriter writer(format, kFileHeader, out);
    ok = archive.ForEachFile(period.from, period.to, [&](const ArchivedFile& f) {
      if (Accepts(period, f.sessionStart, f.sessionEnd)) writer.Write(FileRow(f));
      return true;
    });
    writer.Finish();
  } else {
    // Totals per node in address order; a station meets few enough nodes
    // to hold them all.
    auto key = [](const FtnAddress& a) { return std::make_tuple(a.zone, a.net, a.node, a.point); };
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, std::pair<FtnAddress, NodeTotals>> nodes;
    ok = archive.ForEachSession(period.from, period.to, [&](const SessionRecord& r) {
      if (!Accepts(period, r.startTime, r.endTime)) return true;
      auto& [address, t] = nodes[key(r.remote)];
      address = r.remote;
      if (t.sessions == 0 || r.startTime < t.first) t.first = r.startTime;
      if (t.sessions == 0 || r.endTime > t.last) t.last = r.endTime;
      ++t.sessions;
      ++((r.flags & kIncoming) != 0 ? t.incoming : t.outgoing);
      if ((r.flags & kSuccess) == 0) ++t.failed;
      t.online = SaturatingAdd(t.online, r.online);
      t.received = SaturatingAdd(t.received, r.received);
      t.sent = SaturatingAdd(t.sent, r.sent);
      if (!r.sysop.empty()) t.sysop = SysopText(r);
      if (!r.mailer.empty()) t.mailer = MailerText(r);
      return true;
    });
    RowWriter writer(format, kNodeHeader, out);
    for (const auto& [k, node] : nodes) writer.Write(NodeRow(node.first, node.second));
    writer.Finish();
  }
  return ok;
}

void RunExport(ConfigRun& ctx, std::ostream& out) {
  RunState& run = ctx.run;
  ExportFormat format = ExportFormat::kCsv;
  ExportWhat what = ExportWhat::kSessions;
  if (!ParseExportFormat(run.exportFormat, format))
    FatalText(ctx.diagnostics, "Unknown export format (csv or json): " + run.exportFormat);
  if (!run.exportWhat.empty() && !ParseExportWhat(run.exportWhat, what))
    FatalText(ctx.diagnostics, "Unknown export kind (sessions, files or nodes): " + run.exportWhat);
  // The global settings name the archive, or else the first section that
  // has one; its period (with -p) limits the export.
  std::string archivePath = ctx.config.settings.archive;
  if (archivePath.empty()) {
    for (int section = 0; section < kGlobalSection && archivePath.empty(); ++section) {
      if (!ctx.config.sectionSet.test(static_cast<std::size_t>(section))) continue;
      run.currentSection = section;
      EvaluateSection(ctx, section);
      archivePath = ctx.config.settings.archive;
    }
  }
  if (archivePath.empty()) FatalText(ctx.diagnostics, "No archive is set up: nothing to export");
  Archive archive;
  if (!archive.Open(ExpandPath(archivePath), false)) FatalText(ctx.diagnostics, archive.error());
  const SectionSettings& s = ctx.config.settings;
  // --all-time: every archived record, from the first to the last.
  ExportPeriod period;
  const PeriodKeys keys = MakePeriodKeys(s.periodStart, s.periodEnd);
  if (!run.exportAllTime) {
    ArchiveSearchSpan(s.periodStart, s.periodEnd, period.from, period.to);
    period.inPeriod = [&keys](int32_t start, int32_t end) { return InPeriod(start, end, keys); };
  }
  if (!ExportArchive(archive, format, what, period, out)) FatalText(ctx.diagnostics, archive.error());
}

}  // namespace qorva
