#pragma once
// The station on one page: a self-contained HTML file per section (inline
// CSS and SVG, no script, nothing fetched), readable from a file, as a mail
// attachment and on a phone. Switched on by the `statistics` word `html`.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorva {

struct ReportRun;
struct ReportInputs;

// Everything the page shows, its texts in code page 866 as the logs and
// the catalogue give them; figures already in their text forms where the
// reports have one.
struct HtmlPageInput {
  struct Node {
    std::string address, sysop, mailer;
    std::string inCalls, outCalls, sessions, failed, online, received, sent, avgCps;
    bool utf8Texts = false;  // sysop and mailer are UTF-8, else code page 866
  };
  struct Day {
    std::string label;  // dd/mm
    int64_t received = 0;
    int64_t sent = 0;
    std::array<int32_t, 24> busySeconds{};
  };
  struct Count {
    std::string label;
    int64_t count = 0;
  };
  struct Failure {
    std::string address, reason, count;
  };
  struct Silent {
    std::string address, status, sessions, lastSeen, lastOk;
  };

  std::string station;  // the station's address and the log
  std::string period;   // "dd/mm hh:mm:ss - dd/mm hh:mm:ss"
  std::string version;
  std::vector<Node> nodes;
  Node totals;
  std::vector<Day> days;
  std::vector<Count> speedClasses;  // sessions by average speed
  std::vector<Count> reasons;       // failed sessions by reason
  std::vector<Failure> failures;    // per node and reason
  bool linksExpected = false;       // binkdconfig or links is set
  std::string expectedLinks;        // how many
  std::vector<Silent> silent;
};

// Code page 866 text as HTML text in UTF-8: markup characters escaped,
// control characters shown as U+FFFD, so whatever a remote put into a log
// stays text.
std::string HtmlText(std::string_view cp866);
// The same for UTF-8 text with `utf8` (its bytes are kept as they are).
std::string EscapeHtml(std::string_view text, bool utf8);

// The page.
std::string RenderHtmlPage(const HtmlPageInput& input);

// The page's file: the report file name with "html" in place of the
// report letter's "st?" ("binkd.log" gives "binkd.html").
std::string HtmlPageFileName(const ReportRun& ctx);

// Gathers the section's figures and writes the page, when `statistics`
// has `html`.
void WriteHtmlPage(ReportRun& ctx, const ReportInputs& in);

}  // namespace qorva
