#pragma once
// Set-up shared by the tests of the graphic, cps, disk, sysop and mailer
// reports: a context whose work directory is a fresh temporary directory,
// the shipped templates of the build, the catalogue texts these reports
// show, and the comparison with the expected report files.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/run_state.h"
#include "logs/paged_store.h"
#include "reports/macro_store.h"
#include "logs/work_files.h"
#include "support/golden.h"
#include "support/test_support.h"

namespace qorva::test {

class ChartFixture {
 public:
  ChartFixture() {
    RunContext& ctx = tc.ctx;
    ctx.run.homeDirectory = std::string(QORVA_BINARY_DIR) + "/";
    ctx.run.workDirectory = work.str();
    ctx.run.logName = "tmail.log";
    ctx.config.settings.templates = std::string(QORVA_BINARY_DIR) + "/";
    ctx.config.settings.statistics.total = true;
    ctx.config.settings.statistics.summary = true;
    ctx.reports.metrics.firstPeriodText = "01/02 08:00:00";
    ctx.reports.metrics.lastPeriodText = "02/02 07:59:59";
    const char* texts[][2] = {
        {"1", "Unknown address"},
        {"81", "Period"},
        {"82", "Busy"},
        {"83", "\xB0 No data"},
        {"84", "\xB1 Inbound"},
        {"85", "\xDB Outbound"},
        {"86", "\xB2 External"},
        {"87", "\xDC Humans"},
        {"88", "\xDF Unknown"},
        {"89", "Line use graphic"},
        {"90", "logs"},
        {"100", "CPS"},
        {"101", "Maximum"},
        {"102", "Minimum"},
        {"103", "Average"},
        {"104", "Used disk space"},
        {"106", "Querying drives"},
        {"109", "Free disk space"},
    };
    for (const auto& text : texts) ctx.catalogue.entries[std::stoul(text[0])] = text[1];
    StoreVersion();
  }

  // The report file of a letter in the work directory.
  std::string Report(char letter) const { return work.str() + "tmail.st" + letter; }

  // Compares a report file with tests/fixtures/reports/golden/<name>.
  void ExpectGolden(const std::string& reportPath, const std::string& name) const {
    ExpectGoldenFile(reportPath, name);
  }

  // Appends node summaries to the section's metrics, in the order given.
  void AddSummaries(std::initializer_list<NodeSummary> summaries) {
    for (const NodeSummary& summary : summaries) tc.ctx.reports.metrics.nodes.push_back(summary);
  }

  TestContext tc;
  TempDir work;

 private:
  void StoreVersion() { StoreMacro(tc.ctx.reports.runMacros, nullptr, "Version", std::string("\x10 ") + kVersionText + " \x11"); }
};

}  // namespace qorva::test
