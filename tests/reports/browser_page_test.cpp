// The demo station's page in a real browser: headless Chromium renders it
// at a phone's and a desktop's width to PNG, no console message may come
// up, the page may not be wider than the window, and the figures the DOM
// holds are the figures of the text reports of the same run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "app/report_step.h"
#include "support/test_support.h"

namespace qorva::test {
namespace {

namespace fs = std::filesystem;

const char* const kChromium = "/usr/bin/chromium";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Chromium as the tests run it: as root in CI (hence no sandbox), without
// a display, its profile in the test's directory.
std::string Chromium(const fs::path& dir, const std::string& arguments) {
  return std::string(kChromium) + " --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars " +
         "--user-data-dir=" + Quoted(dir / "profile") + " " + arguments;
}

// The first group of the pattern in the text; empty when it does not match.
std::string Find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

class BrowserPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kChromium, X_OK) != 0) {
      GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the browser test is skipped";
    }
    // The demo station as make demo runs it, in a directory of its own.
    station = dir.path() / "station";
    fs::copy(fs::path(QORVA_SOURCE_DIR) / "examples" / "station", station, fs::copy_options::recursive);
    for (const char* sub : {"outbound", "reports/binkd", "reports/t-mail", "reports/gpm"}) {
      fs::create_directories(station / sub);
    }
    fs::create_directory(dir.path() / "home");
    InstallHomeFiles(dir.path() / "home");
    const ShellResult run = RunShell("cd " + Quoted(station) + " && QORVA_HOME=" + Quoted(dir.path() / "home") +
                                     " " + Quoted(fs::path(QORVA_BINARY_DIR) / "qorva") + " -c qorva.ctl 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    page = station / "reports" / "binkd" / "binkd.html";
    ASSERT_TRUE(fs::exists(page)) << run.output;
  }

  TempDir dir;
  fs::path station;
  fs::path page;
};

TEST_F(BrowserPageTest, RendersAtPhoneAndDesktopWidthWithoutErrorsAndWithTheReportsFigures) {
  for (int width : {390, 1280}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const fs::path png = dir.path() / ("page-" + std::to_string(width) + ".png");
    const ShellResult shot =
        RunShell(Chromium(dir.path(), "--enable-logging=stderr --v=0 --window-size=" + std::to_string(width) +
                                          ",1000 --screenshot=" + Quoted(png) + " " + Quoted("file://" + page.string())) +
                 " 2>&1");
    ASSERT_TRUE(fs::exists(png)) << shot.output;
    EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Any console message (a script, a blocked fetch) is a fault of the page.
    EXPECT_EQ(shot.output.find(":CONSOLE"), std::string::npos) << shot.output;

    // Its width, measured by a probe page that holds it in a frame of the
    // window's width: the page itself runs no script.
    const fs::path probe = page.parent_path() / "probe.html";
    WriteFile(probe,
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>function measure(){"
              "var e=document.getElementById('page').contentDocument.documentElement;"
              "document.getElementById('out').textContent='scroll='+e.scrollWidth+' client='+e.clientWidth;}"
              "</script></head><body style=\"margin:0\"><iframe id=\"page\" src=\"binkd.html\" style=\"border:0;width:" +
                  std::to_string(width) + "px;height:900px\" onload=\"measure()\"></iframe><pre id=\"out\">none</pre>"
                  "</body></html>");
    const ShellResult measured = RunShell(Chromium(dir.path(), "--allow-file-access-from-files --window-size=" +
                                                                   std::to_string(width + 40) + ",1000 --dump-dom " +
                                                                   Quoted("file://" + probe.string())) +
                                          " 2>/dev/null");
    const std::string scroll = Find(measured.output, "scroll=(\\d+)");
    const std::string client = Find(measured.output, "client=(\\d+)");
    ASSERT_FALSE(scroll.empty()) << measured.output;
    EXPECT_LE(std::stoi(scroll), std::stoi(client)) << "the page is wider than a window of " << width;
    fs::remove(probe);
  }

  // The figures in the DOM against the text reports of the same run.
  const ShellResult dom = RunShell(Chromium(dir.path(), "--window-size=1280,1000 --dump-dom " +
                                                            Quoted("file://" + page.string())) +
                                   " 2>/dev/null");
  ASSERT_EQ(dom.exitCode, 0);
  const fs::path reports = station / "reports" / "binkd";
  const std::string summary = ReadFile(reports / "binkd.sta");
  const std::string failures = ReadFile(reports / "binkd.str");
  const std::string silent = ReadFile(reports / "binkd.stl");
  // The summary's total line: systems, in, out, sessions.
  std::smatch totals;
  ASSERT_TRUE(std::regex_search(summary, totals, std::regex("\\n *\\d+ systems? +(\\d+) +(\\d+) +(\\d+) "))) << summary;
  EXPECT_EQ(Find(dom.output, "<td id=\"total-in\">(\\d+)</td>"), totals[1].str());
  EXPECT_EQ(Find(dom.output, "<td id=\"total-out\">(\\d+)</td>"), totals[2].str());
  EXPECT_EQ(Find(dom.output, "<td id=\"total-sessions\">(\\d+)</td>"), totals[3].str());
  EXPECT_EQ(Find(dom.output, "<td id=\"total-failed\">(\\d+)</td>"), Find(failures, " (\\d+) of \\d+ calls failed"));
  EXPECT_EQ(Find(dom.output, "<span id=\"silent-count\">(\\d+)</span>"), Find(silent, " (\\d+) of \\d+ expected links"));
  EXPECT_NE(Find(dom.output, "<h1 id=\"station\">([^<]*binkd.log)</h1>"), "");
  EXPECT_NE(dom.output.find("<svg id=\"heat-map\""), std::string::npos);
  EXPECT_NE(dom.output.find("<svg id=\"traffic-chart\""), std::string::npos);
}

}  // namespace
}  // namespace qorva::test
