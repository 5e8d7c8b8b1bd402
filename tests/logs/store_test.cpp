// The record layouts and the paged store with its work files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/fatal.h"

#include "core/crc32.h"
#include "core/text.h"
#include "logs/paged_store.h"
#include "logs/records.h"
#include "logs/work_files.h"
#include "logs_fixture.h"

namespace qorva::test {
namespace {

namespace fs = std::filesystem;

SessionRecord MakeSession(int32_t i) {
  SessionRecord r;
  r.remote = {2, static_cast<int32_t>(5020), static_cast<int32_t>(i % 30000), 0};
  r.received = i * 3;
  r.sent = i * 5;
  r.startTime = 1000000 + i;
  r.endTime = 1000010 + i;
  r.sysop = "Sysop " + std::to_string(i);
  return r;
}

TEST(Records, SessionLayoutIsLittleEndianAtItsOffsets) {
  SessionRecord r;
  r.remote = {2, 5020, 65535, 40000};
  r.received = 6900000140LL;  // beyond 32 bits
  r.sent = -2;
  r.online = 61;
  r.startTime = 0x11223344;
  r.endTime = 0x55667788;
  r.speed = -1;
  r.flags = kSuccess | kIncoming | kBinkp;
  r.minCps = -1;
  r.maxCps = 0x10234;
  r.sysop = "Ivan";
  r.mailer = std::string(60, 'm');  // longer than the field: cut to 50
  uint8_t b[SessionRecord::kSize];
  EncodeSession(r, b);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[4], 0x9C);  // 5020 = 0x139C
  EXPECT_EQ(b[5], 0x13);
  EXPECT_EQ(b[8], 0xFF);  // 65535
  EXPECT_EQ(b[9], 0xFF);
  EXPECT_EQ(b[10], 0x00);
  EXPECT_EQ(b[12], 0x40);  // 40000 = 0x9C40
  EXPECT_EQ(b[16], 0x8C);  // 6900000140 = 0x19B45A58C
  EXPECT_EQ(b[20], 0x01);
  EXPECT_EQ(b[24], 0xFE);
  EXPECT_EQ(b[31], 0xFF);
  EXPECT_EQ(b[36], 0x44);
  EXPECT_EQ(b[43], 0x55);
  EXPECT_EQ(b[48], 0x04);
  EXPECT_EQ(b[49], 0x09);
  EXPECT_EQ(b[50], 0xFF);
  EXPECT_EQ(b[54], 0x34);
  EXPECT_EQ(b[56], 0x01);  // 32-bit rates: 0x10234
  EXPECT_EQ(b[58], 4);
  EXPECT_EQ(b[59], 'I');
  EXPECT_EQ(b[63], 0);  // bytes behind a text are zero
  EXPECT_EQ(b[83], 50);
  EXPECT_EQ(b[133], 'm');

  SessionRecord back;
  DecodeSession(b, back);
  EXPECT_EQ(back.remote, r.remote);
  EXPECT_EQ(back.received, 6900000140LL);
  EXPECT_EQ(back.sent, -2);
  EXPECT_EQ(back.endTime, r.endTime);
  EXPECT_EQ(back.flags, r.flags);
  EXPECT_EQ(back.minCps, -1);
  EXPECT_EQ(back.maxCps, 0x10234);
  EXPECT_EQ(back.sysop, "Ivan");
  EXPECT_EQ(back.mailer, std::string(50, 'm'));
}

TEST(Records, FileRecordLayout) {
  FileRecord f;
  f.name = "verylongname.zip";
  f.size = -1;
  f.bytes = -300;
  f.inbound = 1;
  uint8_t fb[FileRecord::kSize];
  EncodeFileRecord(f, fb);
  EXPECT_EQ(fb[0], 12);
  EXPECT_EQ(fb[21], 0xFF);
  EXPECT_EQ(fb[28], 0xFF);
  EXPECT_EQ(fb[37], 1);
  FileRecord fr;
  DecodeFileRecord(fb, fr);
  EXPECT_EQ(fr.name, "verylongname");
  EXPECT_EQ(fr.size, -1);
  EXPECT_EQ(fr.bytes, -300);
  f.size = 5000000000LL;  // a file beyond 4 GB
  f.bytes = -4999000000LL;
  EncodeFileRecord(f, fb);
  DecodeFileRecord(fb, fr);
  EXPECT_EQ(fr.size, 5000000000LL);
  EXPECT_EQ(fr.bytes, -4999000000LL);

  // A length byte above the field's size never reads past the record.
  fb[0] = 200;
  DecodeFileRecord(fb, fr);
  EXPECT_EQ(fr.name.size(), 12u);
}

TEST(Records, AddressOrderIsSignedPartByPart) {
  EXPECT_LT(CompareAddresses({-1, 0, 0, 0}, {0, 0, 0, 0}), 0);
  EXPECT_LT(CompareAddresses({2, 5020, 1, 9}, {2, 5020, 2, 0}), 0);
  EXPECT_GT(CompareAddresses({2, 5020, 2, 1}, {2, 5020, 2, 0}), 0);
  EXPECT_EQ(CompareAddresses({1, 2, 3, 4}, {1, 2, 3, 4}), 0);
}

TEST(WorkFiles, NamesFollowTheLogOrTheStation) {
  LogsFixture fx;
  RunContext& ctx = fx.ctx();
  ctx.run.workDirectory = "/w/";
  ctx.run.logName = "tmail.log";
  EXPECT_EQ(WorkFileName(ctx.run, ctx.config.settings, '-'), "/w/tmail.st-");
  ctx.run.logName = "binkd";
  // A name without a dot is taken whole.
  EXPECT_EQ(WorkFileName(ctx.run, ctx.config.settings, '%'), "/w/binkd.st%");
  ctx.run.logName = "a.b.log";
  EXPECT_EQ(WorkFileName(ctx.run, ctx.config.settings, 't'), "/w/a.stt");
  ctx.config.settings.multiline = true;
  EXPECT_EQ(WorkFileName(ctx.run, ctx.config.settings, '-'), "/w/Station.St-");
}

TEST(PagedStore, RecordsAcrossPagesReadBackAfterOtherPagesWereVisited) {
  LogsFixture fx;
  RunContext& ctx = fx.ctx();
  PagedStore& store = ctx.logs.store;
  // Exactly one page, then one page and one record.
  for (int32_t total : {kSessionsPerPage, kSessionsPerPage * 2 + 1}) {
    ctx.logs.store.ClearSessionFiles();
    ctx.logs.store.Allocate(WorkFilePlace(ctx.run, ctx.config.settings), ctx.config.settings.statistics.filelist);
    for (int32_t i = 0; i < total; ++i) {
      ctx.logs.store.PutSession(store.sessionCount, MakeSession(i));
      ++store.sessionCount;
    }
    ctx.logs.store.FlushSessions();
    EXPECT_EQ(fs::file_size(WorkFileName(ctx.run, ctx.config.settings, '-')), static_cast<uintmax_t>(total) * SessionRecord::kSize);
    // Backwards, forwards and jumping between pages.
    for (int32_t i : {total - 1, 0, kSessionsPerPage - 1, kSessionsPerPage, total - 1, 1}) {
      if (i >= total) continue;
      SessionRecord r;
      ctx.logs.store.GetSession(i, r);
      EXPECT_EQ(r.startTime, 1000000 + i) << "record " << i << " of " << total;
      EXPECT_EQ(r.sysop, "Sysop " + std::to_string(i));
    }
  }
  // A modified page is written back when another page is visited.
  SessionRecord changed = MakeSession(7);
  changed.sent = 4242;
  ctx.logs.store.PutSession(7, changed);
  SessionRecord r;
  ctx.logs.store.GetSession(kSessionsPerPage + 5, r);
  ctx.logs.store.GetSession(7, r);
  EXPECT_EQ(r.sent, 4242);
}

std::vector<FileRecord> NodeRecords(RunContext& ctx, const FtnAddress& a) {
  std::vector<FileRecord> out;
  ctx.logs.store.ForEachFileRecord(a, [&](const FileRecord& f) { out.push_back(f); });
  return out;
}

TEST(PagedStore, FileRecordsAreReadBackByNodeInAddressOrder) {
  LogsFixture fx(true);
  RunContext& ctx = fx.ctx();
  const FtnAddress a{2, 5020, 52, 0}, b{1, 100, 1, 0}, point{2, 5020, 52, 1};
  auto add = [&](const FtnAddress& at, const char* name) {
    FileRecord f;
    f.name = name;
    f.size = 10;
    f.bytes = 10;
    ctx.logs.store.AddFileRecord(at, f);
  };
  add(a, "first.zip");
  add(b, "other.pkt");
  add(a, "second_long_name.zip");
  add(point, "point.zip");

  EXPECT_EQ(ctx.logs.store.fileNodeIndex, (std::vector<FtnAddress>{b, a, point}));

  auto ofA = NodeRecords(ctx, a);
  ASSERT_EQ(ofA.size(), 2u);
  EXPECT_EQ(ofA[0].name, "first.zip");
  EXPECT_EQ(ofA[1].name, "second_long_");
  EXPECT_EQ(NodeRecords(ctx, point).size(), 1u);

  ctx.logs.store.Release();
  EXPECT_TRUE(ctx.logs.store.fileNodeIndex.empty());
}

// Many nodes, each new one in front of all others, and a known one again
// after each: the list stays sorted and holds each node once.
TEST(PagedStore, FileNodeListStaysSorted) {
  LogsFixture fx(true);
  RunContext& ctx = fx.ctx();
  const int nodes = 520;
  FileRecord f;
  f.name = "f";
  for (int i = nodes; i > 0; --i) {
    ctx.logs.store.AddFileRecord({2, 5020, static_cast<int32_t>(i), 0}, f);
    ctx.logs.store.AddFileRecord({2, 5020, static_cast<int32_t>(nodes), 0}, f);  // known: no new entry
  }
  const std::vector<FtnAddress>& list = ctx.logs.store.fileNodeIndex;
  ASSERT_EQ(list.size(), static_cast<std::size_t>(nodes));
  for (int i = 0; i < nodes; ++i) {
    EXPECT_EQ(list[static_cast<std::size_t>(i)], (FtnAddress{2, 5020, static_cast<int32_t>(i + 1), 0})) << "entry " << i;
  }
  EXPECT_EQ(NodeRecords(ctx, {2, 5020, static_cast<int32_t>(nodes), 0}).size(), static_cast<std::size_t>(nodes + 1));
}

std::string SpillFileName(RunContext& ctx) { return WorkFileName(ctx.run, ctx.config.settings, '&'); }

// Records are held in memory until the next one would pass the memory
// limit; then every node's held records go to the one spill file as a run,
// and reading a node gives the spilled records, run after run, before the
// held ones, in logged order, whether the nodes are read in address order
// (each run read forward, block by block) or not. The limits make runs
// smaller than a block, and runs of several blocks with a node's records
// across a block's end.
TEST(PagedStore, HeldRecordsSpillToOneFileAtTheMemoryLimit) {
  struct Case {
    int64_t memory;
    int perNode;
  } cases[] = {{64 * 1024, 3000}, {int64_t{2} << 20, 40000}};
  for (const Case& c : cases) {
    for (bool inOrder : {true, false}) {
      LogsFixture fx(true);
      RunContext& ctx = fx.ctx();
      PagedStore& store = ctx.logs.store;
      store.fileRecordMemory = c.memory;
      const FtnAddress a{2, 5020, 1, 0}, b{2, 5020, 2, 0}, quiet{2, 5020, 3, 0};
      FileRecord f;
      f.name = "f";
      store.AddFileRecord(quiet, f);
      for (int i = 0; i < c.perNode; ++i) {
        f.size = i;
        store.AddFileRecord(b, f);
        f.size = -i;
        store.AddFileRecord(a, f);
        ASSERT_LE(store.heldBytes, store.fileRecordMemory);
      }
      ASSERT_TRUE(fs::exists(SpillFileName(ctx)));
      EXPECT_GT(store.spillRuns.size(), 1u);
      EXPECT_LT(fs::file_size(SpillFileName(ctx)), 2 * static_cast<uintmax_t>(c.perNode) * FileRecord::kSize);
      const std::vector<FtnAddress> order = inOrder ? std::vector<FtnAddress>{a, b} : std::vector<FtnAddress>{b, a};
      for (const FtnAddress& node : order) {
        auto records = NodeRecords(ctx, node);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.perNode));
        const int sign = node == a ? -1 : 1;
        for (int i = 0; i < c.perNode; ++i) ASSERT_EQ(records[static_cast<std::size_t>(i)].size, sign * i);
      }
      EXPECT_EQ(NodeRecords(ctx, quiet).size(), 1u);
      EXPECT_TRUE(store.HasFileRecords(quiet));
      store.DropFileRecords(a);
      EXPECT_FALSE(store.HasFileRecords(a));
      EXPECT_TRUE(NodeRecords(ctx, a).empty());
      EXPECT_EQ(NodeRecords(ctx, b).size(), static_cast<std::size_t>(c.perNode));
      store.Release();
      EXPECT_FALSE(fs::exists(SpillFileName(ctx)));
      EXPECT_EQ(store.heldBytes, 0);
    }
  }
}

// However many nodes spill, the work directory holds one spill file: no
// file per node.
TEST(PagedStore, ManyNodesSpillIntoOneFile) {
  LogsFixture fx(true);
  RunContext& ctx = fx.ctx();
  PagedStore& store = ctx.logs.store;
  store.fileRecordMemory = 16 * 1024;
  FileRecord f;
  f.name = "f";
  const int nodes = 600;
  for (int round = 0; round < 4; ++round) {
    for (int n = 1; n <= nodes; ++n) {
      f.size = round;
      store.AddFileRecord({2, 5020, static_cast<int32_t>(n), 0}, f);
    }
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(ctx.run.workDirectory)) {
    (void)entry;
    ++files;
  }
  EXPECT_LE(files, 3u);  // the spill file, the file-node list, the sessions
  ASSERT_TRUE(fs::exists(SpillFileName(ctx)));
  for (int n : {1, nodes / 2, nodes}) {
    auto records = NodeRecords(ctx, {2, 5020, static_cast<int32_t>(n), 0});
    ASSERT_EQ(records.size(), 4u);
    for (int round = 0; round < 4; ++round) EXPECT_EQ(records[static_cast<std::size_t>(round)].size, round);
  }
  store.Release();
}

// Records that fit in memory never touch the work directory.
TEST(PagedStore, HeldRecordsNeedNoSpillFile) {
  LogsFixture fx(true);
  RunContext& ctx = fx.ctx();
  const FtnAddress a{2, 5020, 1, 0};
  FileRecord f;
  f.name = "f";
  for (int i = 0; i < 1000; ++i) ctx.logs.store.AddFileRecord(a, f);
  EXPECT_FALSE(fs::exists(SpillFileName(ctx)));
  EXPECT_EQ(NodeRecords(ctx, a).size(), 1000u);
  ctx.logs.store.Release();
}

// A page that was written must read back whole: a work file cut short
// behind the store's back ends the run instead of giving zeros.
TEST(PagedStore, APageThatReadsShortIsAnError) {
  LogsFixture fx;
  RunContext& ctx = fx.ctx();
  PagedStore& store = ctx.logs.store;
  const int32_t total = kSessionsPerPage * static_cast<int32_t>(kCachedPages + 2);
  for (int32_t i = 0; i < total; ++i) {
    ctx.logs.store.PutSession(store.sessionCount, MakeSession(i));
    ++store.sessionCount;
  }
  ctx.logs.store.FlushSessions();
  SessionRecord r;
  ctx.logs.store.GetSession(0, r);  // page 0 back in memory, page 1 no longer
  EXPECT_EQ(r.startTime, 1000000);
  fs::resize_file(WorkFileName(ctx.run, ctx.config.settings, '-'), SessionRecord::kSize * (kSessionsPerPage + 10));
  EXPECT_THROW(ctx.logs.store.GetSession(kSessionsPerPage + 20, r), FatalExit);
}

// Work files and the spill file are created only by this run: a link or
// a file left under the name is replaced, its target never written or read.
// The spill file stays open for the run, so a link put in its place after
// it was written is never read either.
TEST(PagedStore, NamesTakenByOthersAreNeverWrittenThrough) {
  LogsFixture fx(true);
  RunContext& ctx = fx.ctx();
  TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  WriteFile(victim, "precious");
  const FtnAddress a{2, 5020, 1, 0};
  for (const std::string& name : {WorkFileName(ctx.run, ctx.config.settings, '-'), SpillFileName(ctx)}) {
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
  }
  ctx.logs.store.PutSession(0, MakeSession(0));
  ctx.logs.store.sessionCount = 1;
  ctx.logs.store.FlushSessions();
  FileRecord f;
  f.name = "f";
  ctx.logs.store.fileRecordMemory = 0;  // records go to the spill file as the buffer fills
  std::size_t added = 0;
  while (!fs::is_regular_file(fs::symlink_status(SpillFileName(ctx))) && added < 1000) {
    ctx.logs.store.AddFileRecord(a, f);
    ++added;
  }
  const std::size_t written = fs::file_size(SpillFileName(ctx)) / FileRecord::kSize;
  ASSERT_GT(written, 0u);
  ASSERT_LT(written, added);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(WorkFileName(ctx.run, ctx.config.settings, '-')));
  EXPECT_FALSE(fs::is_symlink(SpillFileName(ctx)));
  EXPECT_EQ(NodeRecords(ctx, a).size(), added);

  fs::remove(SpillFileName(ctx));
  ASSERT_EQ(::symlink(victim.c_str(), SpillFileName(ctx).c_str()), 0);
  EXPECT_EQ(NodeRecords(ctx, a).size(), added);
  ctx.logs.store.Release();
  EXPECT_EQ(ReadFile(victim), "precious");
}

}  // namespace
}  // namespace qorva::test
