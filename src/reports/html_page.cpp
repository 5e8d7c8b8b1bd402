/*
 * Turns the metrics of one section into a single HTML page with its style and SVG charts inline,
 * and writes it as a report file. WriteHtmlPage drives it: GatherPage copies metrics, digest and
 * silent links into an HtmlPageInput, mostly as finished text, RenderHtmlPage appends the page's
 * parts to one string, and ReportFile stores that string. Texts stay in code page 866 until
 * rendering, where EscapeHtml converts and escapes them; a node flagged utf8Texts carries its
 * sysop and mailer in UTF-8 instead. The drawing functions read only the HtmlPageInput, so filters
 * and number formats that need the run belong in GatherPage.
 */
#include "reports/html_page.h"

#include <algorithm>
#include <cstdio>

#include "reports/report_run.h"
#include "core/cp866.h"
#include "core/text.h"
#include "logs/paged_store.h"
#include "reports/failure_report.h"
#include "reports/macro_store.h"
#include "reports/report_columns.h"
#include "reports/report_frame.h"
#include "reports/section_metrics.h"
#include "reports/session_digest.h"
#include "reports/silent_links_report.h"
#include "reports/template_engine.h"
#include "core/text_forms.h"

namespace qorva {

namespace {

// The page's style: readable on a phone (tables scroll inside their box,
// charts scale with the width), in print and in a mail reader.
constexpr std::string_view kStyle = R"(<style>
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:0;padding:12px;color:#1b1f24;background:#fff;line-height:1.4}
h1{font-size:1.3em;margin:0 0 4px}
h2{font-size:1.1em;margin:24px 0 8px;border-bottom:1px solid #d0d7de;padding-bottom:4px}
p.sub{margin:0;color:#57606a}
.box{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;font-size:.9em}
th,td{padding:3px 8px;border-bottom:1px solid #eaeef2;text-align:right;white-space:nowrap}
th{background:#f6f8fa}
td.t,th.t{text-align:left}
tfoot td{font-weight:bold;border-top:2px solid #d0d7de}
svg{display:block;width:100%;height:auto}
svg text{font-size:10px;fill:#57606a}
.bar{display:inline-block;height:.8em;background:#cf222e;vertical-align:middle}
.none{color:#57606a}
footer{margin-top:24px;color:#57606a;font-size:.8em}
</style>)";

void Append(std::string& out, std::string_view a) { out.append(a); }

std::string Number(int64_t n) { return std::to_string(n); }

// A cell of a table: its text escaped; `text` is code page 866.
// A cell of code page 866 text, or of UTF-8 text with `utf8`.
std::string Cell(std::string_view text, bool left = false, std::string_view attributes = {}, bool utf8 = false) {
  // The text is trimmed and escaped here, so callers pass it raw; escaping it beforehand would
  // show entities on the page. The attributes go into the tag unescaped, so they must be fixed
  // markup such as an id, not text from a log.
  std::string out = left ? "<td class=\"t\"" : "<td";
  if (!attributes.empty()) {
    out += ' ';
    out += attributes;
  }
  out += '>';
  out += EscapeHtml(Trim(text), utf8);
  out += "</td>";
  return out;
}

std::string Trimmed(std::string_view text) { return HtmlText(Trim(text)); }

// A node's sysop and mailer as the remote sent them in UTF-8, where the
// node's texts are those (the page keeps what code page 866 lacks).
void KeepUtf8Texts(const RemoteUtf8Texts& texts, const FtnAddress& address, HtmlPageInput::Node& node) {
  // A text sent in UTF-8 is taken only if its code page 866 form equals what the node already
  // holds. If the node's summary holds another name, that name stays on the page.
  const auto found = texts.find(address);
  if (found == texts.end()) return;
  const Utf8Texts& sent = found->second;
  const bool sysop = !sent.sysop.empty() && Utf8ToCp866(sent.sysop) == node.sysop;
  const bool mailer = !sent.mailer.empty() && Utf8ToCp866(sent.mailer) == node.mailer;
  // One flag covers both fields, so from here on both must be UTF-8. If only the sysop matches,
  // the mailer is converted from code page 866, as a mix would garble one of the two cells.
  if (!sysop && !mailer) return;
  node.sysop = sysop ? sent.sysop : Cp866ToUtf8(node.sysop);
  node.mailer = mailer ? sent.mailer : Cp866ToUtf8(node.mailer);
  node.utf8Texts = true;
}

// The opening tag of a chart: it scales down with a narrow window and up
// by half at most, so that its text stays the size of the page's.
// A chart too wide for a phone keeps its size and scrolls in its box.
std::string SvgOpen(std::string_view id, int width, int height, std::string_view label, bool scrolls = false) {
  // The viewBox fixes the drawing's own units and this style its size on the page. The heat map is
  // 40 + 24 * 16 = 424 units wide and may grow to 636px, while a scrolling chart is held at
  // exactly its own width.
  const std::string style = scrolls ? "width:" + Number(width) + "px" : "max-width:" + Number(width * 3 / 2) + "px";
  return "<svg id=\"" + std::string(id) + "\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
         "\" style=\"" + style + "\" role=\"img\" aria-label=\"" + std::string(label) + "\">\n";
}

void NodeTable(std::string& out, const HtmlPageInput& in) {
  Append(out, "<h2 id=\"nodes\">Sessions by system</h2>\n");
  if (in.nodes.empty()) {
    Append(out, "<p class=\"none\">No sessions in the period.</p>\n");
    return;
  }
  Append(out,
         "<div class=\"box\"><table id=\"node-table\"><thead><tr><th class=\"t\">Address</th>"
         "<th class=\"t\">Sysop</th><th class=\"t\">Mailer</th><th>In</th><th>Out</th><th>Sessions</th>"
         "<th>Failed</th><th>On line</th><th>Received</th><th>Sent</th><th>Avg CPS</th></tr></thead>\n<tbody>\n");
  // Body rows and the footer share this lambda so that their columns stay in step with the header.
  // The ids are given only to the totals row, because an id must be unique within a page.
  auto row = [&](const HtmlPageInput::Node& n, bool total) {
    std::string r = "<tr>";
    r += Cell(n.address, true);
    r += Cell(n.sysop, true, {}, n.utf8Texts);
    r += Cell(n.mailer, true, {}, n.utf8Texts);
    r += Cell(n.inCalls, false, total ? "id=\"total-in\"" : "");
    r += Cell(n.outCalls, false, total ? "id=\"total-out\"" : "");
    r += Cell(n.sessions, false, total ? "id=\"total-sessions\"" : "");
    r += Cell(n.failed, false, total ? "id=\"total-failed\"" : "");
    r += Cell(n.online);
    r += Cell(n.received, false, total ? "id=\"total-received\"" : "");
    r += Cell(n.sent, false, total ? "id=\"total-sent\"" : "");
    r += Cell(n.avgCps);
    r += "</tr>\n";
    return r;
  };
  for (const HtmlPageInput::Node& n : in.nodes) out += row(n, false);
  Append(out, "</tbody><tfoot>");
  out += row(in.totals, true);
  Append(out, "</tfoot></table></div>\n");
}

// Line use: one row per day, one cell per hour, darker the longer the line
// was busy in it.
void HeatMap(std::string& out, const HtmlPageInput& in) {
  Append(out, "<h2 id=\"line-use\">Line use by hour and day</h2>\n");
  if (in.days.empty()) {
    Append(out, "<p class=\"none\">No sessions in the period.</p>\n");
    return;
  }
  constexpr int kLabel = 40, kCellW = 16, kCellH = 14, kTop = 14;
  const int width = kLabel + 24 * kCellW;
  // The height grows with the number of days: 7 days give 14 + 7 * 14 = 112 units, the first 14
  // being the strip for the hour labels.
  const int height = kTop + static_cast<int>(in.days.size()) * kCellH;
  out += SvgOpen("heat-map", width, height, "line use by hour and day");
  for (int h = 0; h < 24; h += 3) {
    out += "<text x=\"" + Number(kLabel + h * kCellW + 2) + "\" y=\"10\">" + Number(h) + "</text>";
  }
  out += '\n';
  int y = kTop;
  for (const HtmlPageInput::Day& day : in.days) {
    out += "<text x=\"0\" y=\"" + Number(y + 11) + "\">" + Trimmed(day.label) + "</text>";
    for (int h = 0; h < 24; ++h) {
      // The clamp keeps the opacity below within 0.3 to 1 and the tooltip within 0 to 60 minutes,
      // whatever the digest holds.
      const int32_t seconds = std::clamp<int32_t>(day.busySeconds[static_cast<std::size_t>(h)], 0, 3600);
      char opacity[16];
      // An idle hour is drawn in solid grey. A busy one starts at 0.3, so that even one second
      // stands out from the background: 1800 seconds give 0.3 + 0.35 = 0.65 and a full hour gives
      // 1.00.
      std::snprintf(opacity, sizeof opacity, "%.2f", seconds == 0 ? 1.0 : 0.3 + 0.7 * seconds / 3600.0);
      // Each rectangle is one unit smaller than its cell, which leaves the grid lines between
      // cells. The tooltip rounds minutes up, so 61 seconds read as 2 min and a busy hour does not
      // read as 0.
      out += "<rect x=\"" + Number(kLabel + h * kCellW) + "\" y=\"" + Number(y) + "\" width=\"" +
             Number(kCellW - 1) + "\" height=\"" + Number(kCellH - 1) + "\" fill=\"" +
             (seconds == 0 ? "#eef1f4" : "#0969da") + "\" fill-opacity=\"" + opacity + "\"><title>" +
             Trimmed(day.label) + " " + Number(h) + ":00, " + Number((seconds + 59) / 60) +
             " min</title></rect>";
    }
    out += '\n';
    y += kCellH;
  }
  Append(out, "</svg>\n");
}

// Traffic per day: received and sent side by side.
void TrafficChart(std::string& out, const HtmlPageInput& in) {
  Append(out, "<h2 id=\"traffic\">Traffic per day</h2>\n");
  if (in.days.empty()) {
    Append(out, "<p class=\"none\">No sessions in the period.</p>\n");
    return;
  }
  // Starting at 1 rather than 0 keeps the division in the bar height valid when no day moved any
  // bytes.
  int64_t most = 1;
  for (const HtmlPageInput::Day& d : in.days) most = std::max({most, d.received, d.sent});
  constexpr int kGroup = 36, kBar = 13, kChart = 120, kBottom = 28;
  // The minimum of 200 leaves room for the colour key when there are few days. Ten days take 10 *
  // 36 + 8 = 368 units; from 25 days on (908 units) the chart scrolls instead of shrinking.
  const int width = std::max(200, static_cast<int>(in.days.size()) * kGroup + 8);
  out += "<div class=\"box\">" + SvgOpen("traffic-chart", width, kChart + kBottom, "traffic per day", in.days.size() > 24);
  int x = 4;
  for (const HtmlPageInput::Day& d : in.days) {
    auto bar = [&](int64_t bytes, int at, const char* colour, const char* what) {
      // Both directions share one scale, so their bars can be compared across days. With a peak of
      // 1000 bytes, 250 bytes give a height of 30 out of 120. The fraction is cut off, so a very
      // small amount may have no visible bar, but the number is still in its tooltip.
      const int h = static_cast<int>(static_cast<double>(bytes) / static_cast<double>(most) * kChart);
      // SVG counts y downwards, so a bar of height h has to start at kChart - h to stand on the
      // base line.
      out += "<rect x=\"" + Number(at) + "\" y=\"" + Number(kChart - h) + "\" width=\"" + Number(kBar) +
             "\" height=\"" + Number(h) + "\" fill=\"" + colour + "\"><title>" + Trimmed(d.label) + " " + what +
             " " + Number(bytes) + " bytes</title></rect>";
    };
    bar(d.received, x, "#1a7f37", "received");
    bar(d.sent, x + kBar + 1, "#0969da", "sent");
    out += "<text x=\"" + Number(x) + "\" y=\"" + Number(kChart + 12) + "\">" + Trimmed(d.label) + "</text>\n";
    x += kGroup;
  }
  out += "<text x=\"4\" y=\"" + Number(kChart + 25) +
         "\"><tspan fill=\"#1a7f37\">&#9632; received</tspan> <tspan fill=\"#0969da\">&#9632; sent</tspan></text>\n";
  Append(out, "</svg></div>\n");
}

// Horizontal bars of counts, for the speed classes.
void CountBars(std::string& out, const std::vector<HtmlPageInput::Count>& counts, std::string_view id) {
  // At least 1, so that the width below does not divide by zero if all counts are 0.
  int64_t most = 1;
  for (const HtmlPageInput::Count& c : counts) most = std::max(most, c.count);
  constexpr int kLabel = 90, kRow = 16, kWidth = 300;
  out += SvgOpen(id, kLabel + kWidth + 50, static_cast<int>(counts.size()) * kRow + 4, "sessions by speed");
  int y = 2;
  for (const HtmlPageInput::Count& c : counts) {
    // The longest bar takes the full 300 units: with a peak of 20, a count of 5 gets 75. The count
    // is printed just right of the bar, and the 50 extra units of the drawing's width are there
    // for it.
    const int w = static_cast<int>(static_cast<double>(c.count) / static_cast<double>(most) * kWidth);
    out += "<text x=\"0\" y=\"" + Number(y + 11) + "\">" + Trimmed(c.label) + "</text><rect x=\"" + Number(kLabel) +
           "\" y=\"" + Number(y) + "\" width=\"" + Number(w) + "\" height=\"" + Number(kRow - 4) +
           "\" fill=\"#8250df\"/><text x=\"" + Number(kLabel + w + 4) + "\" y=\"" + Number(y + 11) + "\">" +
           Number(c.count) + "</text>\n";
    y += kRow;
  }
  Append(out, "</svg>\n");
}

void Failures(std::string& out, const HtmlPageInput& in) {
  Append(out, "<h2 id=\"failures\">Why sessions failed</h2>\n");
  int64_t total = 0;
  for (const HtmlPageInput::Count& c : in.reasons) total += c.count;
  // This return also protects the bar widths below, which divide by the total.
  if (total == 0) {
    Append(out, "<p class=\"none\">No session failed.</p>\n");
    return;
  }
  Append(out, "<div class=\"box\"><table id=\"reason-table\"><thead><tr><th class=\"t\">Reason</th><th>Sessions</th>"
              "<th class=\"t\"></th></tr></thead><tbody>\n");
  for (const HtmlPageInput::Count& c : in.reasons) {
    if (c.count == 0) continue;
    // The bar shows the reason's share of all failures, not its size against the largest one: 3 of
    // 12 failures give 3 * 120 / 12 = 30 pixels.
    out += "<tr>" + Cell(c.label, true) + "<td>" + Number(c.count) + "</td><td class=\"t\"><span class=\"bar\" style=\"width:" +
           Number(c.count * 120 / total) + "px\"></span></td></tr>\n";
  }
  Append(out, "</tbody></table></div>\n<div class=\"box\"><table id=\"failure-table\"><thead><tr>"
              "<th class=\"t\">Address</th><th class=\"t\">Reason</th><th>Sessions</th></tr></thead><tbody>\n");
  for (const HtmlPageInput::Failure& f : in.failures) {
    out += "<tr>" + Cell(f.address, true) + Cell(f.reason, true) + Cell(f.count) + "</tr>\n";
  }
  Append(out, "</tbody></table></div>\n");
}

void SilentSection(std::string& out, const HtmlPageInput& in) {
  Append(out, "<h2 id=\"silent\">Expected links that were silent</h2>\n");
  // No links configured and no links silent are different results: the first is explained here,
  // the second shows a count of 0 below and no table.
  if (!in.linksExpected) {
    Append(out, "<p class=\"none\">No links are expected (set <code>binkdconfig</code> or <code>links</code>).</p>\n");
    return;
  }
  // The expected number is text, not a count, because GatherPage puts a question mark there when
  // the links could not be read.
  out += "<p class=\"sub\"><span id=\"silent-count\">" + Number(static_cast<int64_t>(in.silent.size())) +
         "</span> of " + Trimmed(in.expectedLinks) + " expected links.</p>\n";
  if (in.silent.empty()) return;
  Append(out, "<div class=\"box\"><table id=\"silent-table\"><thead><tr><th class=\"t\">Address</th>"
              "<th class=\"t\">Status</th><th>Sessions</th><th class=\"t\">Last seen</th>"
              "<th class=\"t\">Last success</th></tr></thead><tbody>\n");
  for (const HtmlPageInput::Silent& s : in.silent) {
    out += "<tr>" + Cell(s.address, true) + Cell(s.status, true) + Cell(s.sessions) + Cell(s.lastSeen, true) +
           Cell(s.lastOk, true) + "</tr>\n";
  }
  Append(out, "</tbody></table></div>\n");
}

}  // namespace

std::string HtmlText(std::string_view cp866) { return EscapeHtml(cp866, false); }

std::string EscapeHtml(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The continue statements act on the for loop, not the switch, so an escaped character skips
    // the encoding step below.
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      default: break;
    }
    // Control characters, tabs and line ends included, become U+FFFD, written here as its three
    // UTF-8 bytes, so a text cannot break the line structure of the page.
    if (b < 0x20 || b == 0x7F) {
      out += "\xEF\xBF\xBD";
    } else if (b < 0x80 || utf8) {
      // With utf8 set, bytes from 0x80 up are copied one by one and sequences stay whole, but they
      // are not checked: the caller must pass valid UTF-8.
      out += c;
    } else {
      // Converting a single byte works because code page 866 has one byte per character; the
      // result may be several bytes long.
      out += Cp866ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

// Depends on its input alone. The text must end with a line feed, since WriteHtmlPage cuts off the
// last character before it hands the page to WriteLine.
std::string RenderHtmlPage(const HtmlPageInput& in) {
  std::string out;
  const std::string station = Trimmed(in.station);
  const std::string period = Trimmed(in.period);
  Append(out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out += "<title>" + station + " (" + period + ")</title>\n";
  Append(out, kStyle);
  Append(out, "\n</head>\n<body>\n");
  out += "<h1 id=\"station\">" + station + "</h1>\n<p class=\"sub\" id=\"period\">" + period + "</p>\n";
  NodeTable(out, in);
  HeatMap(out, in);
  TrafficChart(out, in);
  Append(out, "<h2 id=\"speeds\">Sessions by average speed (bytes per second)</h2>\n");
  int64_t measured = 0;
  for (const HtmlPageInput::Count& c : in.speedClasses) measured += c.count;
  // Sessions without a measured speed are in no class, so a period with sessions can still end up
  // here.
  if (measured == 0) {
    Append(out, "<p class=\"none\">No session moved any bytes.</p>\n");
  } else {
    CountBars(out, in.speedClasses, "speed-chart");
  }
  Failures(out, in);
  SilentSection(out, in);
  out += "<footer>" + Trimmed(in.version) + "</footer>\n</body>\n</html>\n";
  return out;
}

std::string HtmlPageFileName(const ReportRun& ctx) {
  std::string path = ReportFileName(ctx, ReportKind::Total);
  // The page sits beside the total report and shares its base name: "out/name.stx" becomes
  // "out/name." and then "out/name.html". The name must have at least three characters, as the
  // subtraction is unsigned.
  path.resize(path.size() - 3);  // "st" or "St" and the letter
  const std::size_t slash = path.rfind('/');
  // True when nothing is left after the directory, or nothing at all: "out/stx" shrinks to "out/"
  // and becomes "out/station.html".
  if (path.size() == (slash == std::string::npos ? 0 : slash + 1)) path += "station.";
  return path + "html";
}

namespace {

std::string SpeedLabel(std::size_t c) {
  auto unit = [](int64_t v) {
    // Division drops the remainder, so a bound of 1536 would read as 1K; only whole multiples of
    // 1024 or 1048576 are shown exactly.
    return v >= 1048576 ? Number(v / 1048576) + "M" : v >= 1024 ? Number(v / 1024) + "K" : Number(v);
  };
  // There is one class more than there are bounds: class 0 lies below the first, class c between
  // bounds c - 1 and c, and the last is open upwards. The bare "<" is escaped when the label is
  // drawn.
  if (c == 0) return "< " + unit(kSpeedClassBounds[0]);
  if (c >= kSpeedClassBounds.size()) return ">= " + unit(kSpeedClassBounds.back());
  return unit(kSpeedClassBounds[c - 1]) + " - " + unit(kSpeedClassBounds[c]);
}

HtmlPageInput GatherPage(ReportRun& ctx, const SectionMetrics& metrics) {
  HtmlPageInput in;
  const SectionSettings& s = ctx.config.settings;
  in.station = (s.address.empty() ? std::string() : s.address + " ") +
               (s.multiline ? std::string("Station") : ctx.run.logName);
  in.period = metrics.firstPeriodText + " - " + metrics.lastPeriodText;
  in.version = std::string(kVersionText);
  const SessionDigest& digest = metrics.digest;

  // The node table from the node summaries of the section.
  int64_t inCalls = 0, outCalls = 0, sessions = 0, failed = 0, duration = 0, online = 0, received = 0, sent = 0;
  for (const NodeSummary& node : metrics.nodes) {
    // Without sessions the node list stays empty, which makes NodeTable print its sentence instead
    // of a table, and the totals stay 0.
    if (metrics.noSessions) break;
    const FtnAddress& a = node.address;
    // A node left out here is missing from the totals too, so the footer matches the rows above
    // it.
    if (!SummaryTakes(ctx.config, a)) continue;
    const auto found = digest.nodes.find(a);
    const int32_t nodeFailed = found == digest.nodes.end() ? 0 : found->second.failed;
    const int64_t bytes = SaturatingAdd(node.received, node.sent);
    // The values fill Node by position, so this list, the totals below and the order of the
    // struct's fields must change together. The time column uses ShownOnline, while the speed is
    // worked out from node.online; a dash stands for no time, no bytes or a zone below 1.
    in.nodes.push_back({AddressText(ctx, a, false, true), node.sysop, node.mailer, CountText(node.inCalls),
                        CountText(node.outCalls), CountText(node.sessions), CountText(nodeFailed),
                        ShownOnline(node) > 0 ? ShortDurationText(ShownOnline(node)) : "-",
                        SizeText(ctx.run, node.received, 0), SizeText(ctx.run, node.sent, 0),
                        a.zone >= 1 && bytes > 0 ? CpsText(CappedAverageSpeed(bytes, node.online, RateKey(node.maxCps)))
                                                 : "-"});
    // Must follow push_back, as it edits the stored row, whose sysop and mailer are still in code
    // page 866 for the comparison.
    KeepUtf8Texts(ctx.utf8Texts, a, in.nodes.back());
    inCalls += node.inCalls;
    outCalls += node.outCalls;
    sessions += node.sessions;
    failed += nodeFailed;
    duration += ShownOnline(node);
    online += node.online;
    received = SaturatingAdd(received, node.received);
    sent = SaturatingAdd(sent, node.sent);
  }
  // Built from the running sums, not from the formatted cells, so rounding in single rows does not
  // add up. The average speed is left blank.
  in.totals = {"Total", "", "", CountText(inCalls), CountText(outCalls), CountText(sessions), CountText(failed),
               duration > 0 ? ShortDurationText(duration) : "-", SizeText(ctx.run, received, 0),
               SizeText(ctx.run, sent, 0), "", };
  (void)online;

  for (const auto& [dayNumber, day] : digest.days) {
    HtmlPageInput::Day d;
    // The day number times 86400 gives the day's first second, and the first five characters of
    // the formatted time serve as the label. The cast through uint32_t keeps the low 32 bits of
    // the product.
    d.label = DateTimeText(static_cast<int32_t>(static_cast<uint32_t>(dayNumber * 86400))).substr(0, 5);
    d.received = day.received;
    d.sent = day.sent;
    d.busySeconds = day.busySeconds;
    in.days.push_back(d);
  }
  for (std::size_t c = 0; c < digest.speedClasses.size(); ++c) in.speedClasses.push_back({SpeedLabel(c), digest.speedClasses[c]});
  // Counting starts at 1, so entry 0 of the digest's reasons is not listed. Reasons with a count
  // of 0 are passed on and dropped by Failures.
  for (int r = 1; r <= kFailureReasonCount; ++r) {
    in.reasons.push_back({FailureReasonText(ctx, static_cast<FailureReason>(r)), digest.reasons[static_cast<std::size_t>(r)]});
  }
  for (const auto& [address, n] : digest.nodes) {
    for (const FailureRow& row : NodeFailureRows(ctx, n)) {
      in.failures.push_back({AddressText(ctx, address, false, true), row.reason, CountText(row.count)});
    }
  }

  // Either setting is enough to expect links. Without both, the search for silent links is skipped
  // and the page explains why.
  in.linksExpected = !s.binkdconfig.empty() || !s.links.empty();
  if (in.linksExpected) {
    const SilentLinks links = FindSilentLinks(ctx, metrics.linkCounts, !ReportEnabled(ctx, ReportKind::Silent));
    in.expectedLinks = links.readFailed ? "?" : CountText(links.expected);
    for (const SilentLink& link : links.silent) {
      in.silent.push_back({AddressText(ctx, link.address, false, true), LinkStatusText(ctx, link),
                           CountText(link.sessions), LinkWhenText(ctx, link.lastSeen),
                           LinkWhenText(ctx, link.lastSuccess)});
    }
  }
  return in;
}

}  // namespace

void WriteHtmlPage(ReportRun& ctx, const ReportInputs& in) {
  if (!ctx.config.settings.html) return;
  // The page is complete in memory before the file is created.
  const std::string page = RenderHtmlPage(GatherPage(ctx, in.metrics));
  ReportFile file;
  file.Create(ctx, HtmlPageFileName(ctx));
  // The page is written as it is: its lines end with LF already.
  file.WriteLine(std::string_view(page).substr(0, page.size() - 1));
  file.Close();
}

}  // namespace qorva
