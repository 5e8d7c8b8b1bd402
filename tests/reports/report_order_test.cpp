// The reports of a section read only the metrics built before them and
// their own macro scope: run in another order they write the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/report_step.h"
#include "reports/html_page.h"
#include "reports/reports.h"
#include "total_fixture.h"

namespace qorva::test {
namespace {

// A small station over two days: nodes with speeds, sysops and mailers, a
// failed call, a session over midnight and files both ways; every report
// switched on, with the shipped templates.
struct StationSection : ReportSection {
  StationSection() : ReportSection(true) {
    UseShippedTemplates();
    SectionSettings& s = ctx.config.settings;
    for (int kind = kReportTotal; kind <= kReportLast; ++kind) s.statistics.Kind(kind) = true;
    s.html = true;
    s.disk = "C";
    s.filelist = "*.*";
    s.links = "2:5020/1 2:5020/3 2:5020/9";
    tc.platform.drives['C'] = DriveInfo{true, "/", "(EXT4)", int64_t{100} << 30, int64_t{25} << 30};

    SessionRecord a = Session({2, 5020, 1, 0}, At(12, 10, 10, 0), At(12, 10, 10, 5));
    a.received = 150000;
    a.sent = 20000;
    a.minCps = 900;
    a.maxCps = 4000;
    a.sysop = "Ann Arbor";
    a.mailer = "binkd/1.0.3/Linux binkp/1.1";
    SessionRecord b = Session({2, 5020, 2, 0}, At(12, 10, 23, 50), At(12, 11, 0, 20));
    b.received = 900000;
    b.minCps = 300;
    b.maxCps = 700;
    b.flags |= kIncoming;
    b.sysop = "Bob Brown";
    b.mailer = "T-Mail 2600";
    SessionRecord c = Session({2, 5020, 3, 0}, At(12, 11, 9, 0), At(12, 11, 9, 1));
    c.flags = 0;
    c.failureReason = FailureReason::kRemoteBusy;
    SessionRecord d = Session({2, 5020, 1, 0}, At(12, 11, 12, 0), At(12, 11, 12, 2));
    d.sent = 40000;
    d.minCps = 1200;
    d.maxCps = 1500;
    for (const SessionRecord& session : {a, c, b, d}) Add(session);

    FileRecord file;
    file.name = "NODELIST.Z45";
    file.startTime = At(12, 10, 10, 1);
    file.endTime = At(12, 10, 10, 3);
    file.size = file.bytes = 120000;
    file.inbound = 1;
    ctx.logs.store.AddFileRecord({2, 5020, 1, 0}, file);
    file.name = "0000FFFE.MO0";
    file.startTime = At(12, 11, 0, 0);
    file.endTime = At(12, 11, 0, 10);
    file.size = file.bytes = 800000;
    ctx.logs.store.AddFileRecord({2, 5020, 2, 0}, file);
    EndScan();
    PrepareSectionReports(ctx);
  }

  // Every report file of the section, by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("tmail.", 0) == 0) files[name] = ReadFile(entry.path());
    }
    return files;
  }
};

TEST(ReportOrderTest, AnyOrderWritesTheSameFiles) {
  const std::vector<ReportWriter> order = {TotalReport,       SummaryReport,      FilelistReport,
                                           WriteCpsReport,    WriteGraphicReport, WriteSysopReport,
                                           WriteMailerReport, WriteDiskReport,    WriteSilentLinksReport,
                                           WriteFailureReport, WriteHtmlPage};
  StationSection forward;
  for (ReportWriter writer : order) RunReport(forward.ctx, writer);
  StationSection backward;
  for (auto writer = order.rbegin(); writer != order.rend(); ++writer) RunReport(backward.ctx, *writer);

  const std::map<std::string, std::string> written = forward.Files();
  for (const char* name : {"tmail.stt", "tmail.sta", "tmail.stg", "tmail.stf", "tmail.stc", "tmail.std",
                           "tmail.sts", "tmail.stm", "tmail.stl", "tmail.str", "tmail.html"}) {
    EXPECT_EQ(written.count(name), 1u) << name;
  }
  EXPECT_EQ(backward.Files(), written);
}

// What one report's template defines or the report stores, and the
// template width, stay for the templates read later: a sysop's templates
// may share a macro or a width. The section's Date is set again for each
// report.
TEST(ReportOrderTest, WhatOneTemplateDefinesReachesTheTemplatesAfterIt) {
  ReportSection section;
  section.ctx.config.settings.statistics.summary = true;
  section.Add(Session({2, 5020, 1, 0}, At(2, 1, 10, 0), At(2, 1, 10, 5)));
  section.EndScan();
  section.Template("STT.TPL", "%width 5\n%Secret kept\n%Date other\n%print\n@Secret|@left(@Secret)\n%body\n@Address\n%end\n");
  section.Template("STA.TPL", "%print\n@Secret|@left(@Secret)|@Version|@Date\n%end\n");
  PrepareSectionReports(section.ctx);
  RunReport(section.ctx, TotalReport);
  RunReport(section.ctx, SummaryReport);
  EXPECT_EQ(section.Report('t'), "kept|kept \n\n2:5020/1\n");  // no divider: an empty line
  EXPECT_EQ(section.Report('a'),
            "kept|kept |\x10 QORVA 0.34/Alpha-11/LNX \x11|(01/02 10:00:00 - 01/02 10:05:00)\n");
}

}  // namespace
}  // namespace qorva::test
