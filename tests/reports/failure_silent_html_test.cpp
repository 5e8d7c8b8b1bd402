// The failure-reason and silent-links reports through their templates, and
// the HTML page: every text a remote controls comes out as escaped UTF-8
// text, whatever bytes it holds.
#include <gtest/gtest.h>

#include <string>

#include "app/report_step.h"
#include "reports/html_page.h"
#include "reports/reports.h"
#include "total_fixture.h"

namespace qorva::test {
namespace {

// Clearing the flags turns the 30-second session into an unsuccessful one; the reason and text
// only say why.
SessionRecord Failed(FtnAddress remote, int32_t start, FailureReason reason, const std::string& text = {}) {
  SessionRecord s = Session(remote, start, start + 30);
  s.flags = 0;
  s.failureReason = reason;
  s.failureText = text;
  return s;
}

// Six sessions shared by the tests below: 2:5020/1 succeeds once, 2:5020/2 fails three times and
// 2:5020/5 twice. Changing a session here shifts the expected totals of the failure report, the
// silent-links report and the HTML page together. The sessions are added before EndScan, which
// closes the scan.
struct FailureSection : ReportSection {
  FailureSection() {
    SectionSettings& s = ctx.config.settings;
    s.statistics.failures = true;
    s.statistics.silent = true;
    // 2:5020/5 is not an expected link, so its failures never make it a silent one; 2:5020/3 and
    // 2:5020/4 are expected but have no session.
    s.links = "2:5020/1 2:5020/2 2:5020/3 2:5020/4";
    // The total report needs no switch and is made in these runs too, so it gets a short template
    // of its own.
    Template("StT.Tpl", "%body\n@Address\n%end\n");
    Template("StR.Tpl", "%body.div\n--\n%body\nR|@Address|@Reason|@Count|@Failed|@Sessions\n%print\n"
                        "T|@TFailed|@TSessions|@TNodes|@TPassword|@TBusy|@TOther\n%end\n");
    Template("StL.Tpl", "%body\nL|@Address|@Status|@Sessions|@LastSeen|@LastOk\n%print\nT|@TSilent|@TLinks\n%end\n");
    Add(Session({2, 5020, 1, 0}, At(12, 10, 10, 0), At(12, 10, 10, 5)));
    Add(Failed({2, 5020, 2, 0}, At(12, 10, 11, 0), FailureReason::kWrongPassword));
    Add(Failed({2, 5020, 2, 0}, At(12, 11, 11, 0), FailureReason::kRemoteBusy));
    Add(Failed({2, 5020, 2, 0}, At(12, 12, 11, 0), FailureReason::kWrongPassword));
    Add(Failed({2, 5020, 5, 0}, At(12, 12, 12, 0), FailureReason::kOther, "Modem reports: <NO DIALTONE>"));
    Add(Failed({2, 5020, 5, 0}, At(12, 12, 13, 0), FailureReason::kNone));  // made before reasons were kept
    EndScan();
  }
};

// Rows are grouped by node and reason, and a reason with its own text forms a separate row: the
// two failures of 2:5020/5 give "other" once without and once with the text. The last two columns
// repeat the node's figures, 3 failed of 3 sessions for 2:5020/2. A node without failures has no
// row, and the divider stands only between nodes. The totals read 5 failed of 6 sessions on 2
// nodes: 2 password, 1 busy, 2 other.
TEST(FailureReport, CountsEachNodesFailuresByReasonWithTotals) {
  FailureSection section;
  WriteSectionReports(section.ctx);
  const std::string report = section.Report('r');
  EXPECT_EQ(report,
            "R|2:5020/2|wrong password|2|3|3\n"
            "R|2:5020/2|remote busy|1|3|3\n"
            "--\n"
            "R|2:5020/5|other|1|2|2\n"
            "R|2:5020/5|other: Modem reports: <NO DIALTONE>|1|2|2\n"
            "T|5|6|2|2|1|2\n");
}

TEST(SilentLinksReport, ListsExpectedLinksWithoutASuccessfulSession) {
  FailureSection section;
  // Seen in the logs read before the period: the last time is told.
  section.ctx.logs.sightings[{2, 5020, 3, 0}] = {At(11, 30, 8, 0), At(11, 29, 8, 0)};
  // The `nodes` masks choose what the other reports count, not which
  // expected link called: 2:5020/1 called well.
  section.ctx.config.settings.nodes = "2:5020/2 2:5020/5";
  // The two time columns come from the sightings, so 2:5020/2 reads "never" in both although it
  // has three failed sessions in the period. Three of the four expected links are listed.
  WriteSectionReports(section.ctx);
  EXPECT_EQ(section.Report('l'),
            "L|2:5020/2|no successful session|3|never|never\n"
            "L|2:5020/3|no session|0|30/11 08:00|29/11 08:00\n"
            "L|2:5020/4|no session|0|never|never\n"
            "T|3|4\n");
}

// A period without sessions is when each expected link is silent, so this report must not be
// dropped as the filelist is in that case.
TEST(SilentLinksReport, IsWrittenWhenThePeriodHadNoSessionAtAll) {
  ReportSection section;
  section.ctx.config.settings.statistics.silent = true;
  section.ctx.config.settings.links = "2:5020/7";
  section.Template("StT.Tpl", "%body\n@Address\n%end\n");
  section.Template("StL.Tpl", "%body\nL|@Address|@Status\n%end\n");
  section.EndScan();
  WriteSectionReports(section.ctx);
  EXPECT_EQ(section.Report('l'), "L|2:5020/7|no session\n");
}

// The links given in the settings are still there, but a list lacking those of the binkd
// configuration is not reported; the run notes the skipped section instead.
TEST(SilentLinksReport, UnreadableBinkdConfigurationSkipsTheReportAndSaysSo) {
  FailureSection section;
  section.ctx.config.settings.binkdconfig = "/nonexistent/binkd.conf";
  WriteSectionReports(section.ctx);
  EXPECT_FALSE(section.ReportExists('l'));
  EXPECT_TRUE(section.ctx.run.sectionSkipped);
  EXPECT_NE(section.tc.Output().find("[?] binkd configuration /nonexistent/binkd.conf: can't open"),
            std::string::npos)
      << section.tc.Output();
}

// Every field of the page fed with markup, quotes, ampersands, control
// characters and bytes that are no UTF-8.
TEST(HtmlPage, EveryFieldIsEscapedAndTheResultIsUtf8) {
  // Holds a tag, both kinds of quotes, a lone ampersand, control characters, bytes that form no
  // UTF-8 and a tag with an event attribute.
  const std::string evil = "<script>alert('x')</script> \"q\" & \x01\x1b\x7f \xff\x80\xa0 <img src=x onerror=y>";
  HtmlPageInput in;
  in.station = in.period = in.version = in.expectedLinks = evil;
  // The fields are filled by position, so one added to Node stays untested until another value is
  // appended here.
  HtmlPageInput::Node node{evil, evil, evil, evil, evil, evil, evil, evil, evil, evil, evil};
  in.nodes = {node};
  in.totals = node;
  HtmlPageInput::Day day;
  day.label = evil;
  day.received = 5;
  day.busySeconds[3] = 1800;
  in.days = {day};
  in.speedClasses = {{evil, 3}};
  in.reasons = {{evil, 2}};
  in.failures = {{evil, evil, evil}};
  in.linksExpected = true;
  in.silent = {{evil, evil, evil, evil, evil}};
  const std::string page = RenderHtmlPage(in);

  // These searches cover the whole page, so its own markup may not contain a script or image tag
  // either.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("'x'"), std::string::npos);
  EXPECT_EQ(page.find("\"q\""), std::string::npos);
  // Also shows that the ampersand is escaped once: a second pass would turn "&lt;" into
  // "&amp;lt;".
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &quot;q&quot; &amp;"), std::string::npos);
  // Every "&" starts an entity.
  for (std::size_t at = page.find('&'); at != std::string::npos; at = page.find('&', at + 1)) {
    // A bare "&" may still find a semicolon further on, so the distance is limited as well; in
    // "&quot;" it is 5.
    const std::size_t semicolon = page.find(';', at);
    ASSERT_NE(semicolon, std::string::npos);
    ASSERT_LT(semicolon - at, 8u) << page.substr(at, 20);
  }
  // No control character but line ends; valid UTF-8 throughout.
  for (std::size_t i = 0; i < page.size();) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would fail
    // the comparison with 0x20.
    const auto b = static_cast<unsigned char>(page[i]);
    ASSERT_TRUE(b >= 0x20 || b == '\n') << "control byte at " << i;
    ASSERT_NE(b, 0x7F);
    // The high bits of the first byte give the length: 0xD0 & 0xE0 is 0xC0, so 2 bytes. A
    // continuation byte in first place gives 0 and fails. The length is checked against the page's
    // end before the following bytes are read.
    const std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    ASSERT_NE(length, 0u) << "bad UTF-8 lead byte at " << i;
    ASSERT_LE(i + length, page.size());
    for (std::size_t k = 1; k < length; ++k) ASSERT_EQ(static_cast<unsigned char>(page[i + k]) & 0xC0, 0x80);
    i += length;
  }
  // Code page 866 letters come out as the letters they are.
  EXPECT_EQ(HtmlText("\x8f\xe0\xa8\xa2\xa5\xe2"), "Привет");
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// The page must agree with the text reports over the same sessions: 6 sessions, 5 failed, 3 of 4
// expected links silent. The failure text with angle brackets has to arrive here escaped.
TEST(HtmlPage, SectionPageShowsTheFiguresOfTheReports) {
  FailureSection section;
  section.ctx.config.settings.html = true;
  section.ctx.config.settings.statistics.summary = true;
  section.UseShippedTemplates();
  WriteSectionReports(section.ctx);
  EXPECT_EQ(HtmlPageFileName(ReportView(section.ctx).run()), section.dir.str() + "tmail.html");
  const std::string page = ReadFile(section.dir.path() / "tmail.html");
  EXPECT_NE(page.find("<td id=\"total-sessions\">6</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td id=\"total-failed\">5</td>"), std::string::npos);
  EXPECT_NE(page.find("<span id=\"silent-count\">3</span> of 4"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"t\">other: Modem reports: &lt;NO DIALTONE&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("id=\"heat-map\""), std::string::npos);
}

}  // namespace
}  // namespace qorva::test
