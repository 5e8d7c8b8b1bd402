#pragma once
// The paged store: sessions, node summaries and file-node entries live in
// binary work files in the work directory, with exactly one page of each
// kind in memory, so a log may hold far more sessions than memory does.
// File records go to one hidden "<8 hex digits>.ST$" file per node, through
// a queue of 500 pending records.
//
// Usage:
//   append a session:  PutSession(ctx, store.sessionCount, r); ++store.sessionCount;
//   read all sessions: for (int32_t i = 0; i < store.sessionCount; ++i) GetSession(ctx, i, r);
//   summaries:         the caller (the total report) keeps summaryCount and the
//                      ascending address order; FlushKind(ctx, StoreKind::kSummaries)
//                      when done writing.
//   file records:      AddFileRecord(ctx, address, record) while scanning;
//                      ForEachFileRecord(ctx, address, visit) to read a node's records
//                      back in logged order (after FlushKind(ctx, StoreKind::kFileNodes)).
//
// Indices are 32-bit, from 0. The caller keeps the counts. Reading a record
// beyond the end of its work file gives whatever the page buffer held.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logs/records.h"

namespace qorva {

struct RunContext;

enum class StoreKind { kSessions, kSummaries, kFileNodes };

// Records per page (32-bit builds) and the size of the pending queue.
inline constexpr int32_t kSessionsPerPage = 1000;
inline constexpr int32_t kSummariesPerPage = 500;
inline constexpr int32_t kFileNodesPerPage = 500;
inline constexpr int32_t kPendingFileRecords = 500;

// One kind's page in memory: the raw on-disk bytes of `perPage` records.
struct StorePage {
  char letter = '-';            // WorkFileName letter: '-', '%' or '$'
  std::size_t recordSize = 0;
  int32_t perPage = 0;
  std::vector<uint8_t> buffer;  // perPage * recordSize bytes once allocated
  int32_t page = 0;             // number of the page in memory
  bool modified = false;        // a put changed the page since it was read/written
};

// A file record waiting for its node file, with the address of its node.
struct PendingFileRecord {
  FtnAddress address{};
  FileRecord record;
};

struct PagedStore {
  StorePage sessions{'-', SessionRecord::kSize, kSessionsPerPage, {}, 0, false};
  StorePage summaries{'%', NodeSummary::kSize, kSummariesPerPage, {}, 0, false};
  StorePage fileNodes{'$', FileNodeEntry::kSize, kFileNodesPerPage, {}, 0, false};
  std::vector<PendingFileRecord> pending;  // at most kPendingFileRecords
  std::vector<FtnAddress> fileNodeIndex;   // the file-node list in memory, same order
  bool fileNodesStale = false;  // nodes were added since the list's pages were written

  int32_t sessionCount = 0;   // sessions stored (kept by the scan)
  int32_t summaryCount = 0;   // summaries stored (kept by the total report)
  int32_t fileNodeCount = 0;  // entries of the sorted file-node list
  bool fileList = false;      // the file-node page and the queue are in use
  bool allocated = false;
};

// Clears the counts, page numbers and modified flags and takes the page
// buffers (the file-node page and the queue only when the filelist report
// is on).
void AllocateStore(RunContext& ctx);
// Deletes the sessions work file, every node file listed in the file-node
// work file, and the file-node work file. Missing files are no error.
void ClearSessionFiles(RunContext& ctx);
// ClearSessionFiles, gives the buffers back and deletes the summaries file.
void ReleaseStore(RunContext& ctx);

void GetSession(RunContext& ctx, int32_t index, SessionRecord& record);
void PutSession(RunContext& ctx, int32_t index, const SessionRecord& record);
void GetSummary(RunContext& ctx, int32_t index, NodeSummary& record);
void PutSummary(RunContext& ctx, int32_t index, const NodeSummary& record);
void GetFileNode(RunContext& ctx, int32_t index, FileNodeEntry& entry);
// Writes the file nodes added since the last write into the list's pages.
void WriteFileNodeList(RunContext& ctx);
void PutFileNode(RunContext& ctx, int32_t index, const FileNodeEntry& entry);

// Writes the kind's page back with the records of that page below the
// count; for the file nodes also writes out the pending file records.
void FlushKind(RunContext& ctx, StoreKind kind);

// Registers the node in the sorted file-node list if it is new and queues
// the record for the node's file (the name is cut to 12 bytes).
void AddFileRecord(RunContext& ctx, const FtnAddress& address, const FileRecord& record);

// Path of a node's file: work directory + CRC-32 of AddressKey in eight
// upper-case hex digits + ".ST$".
std::string NodeFileName(const RunContext& ctx, const FtnAddress& address);

// Calls `visit` for each file record of the node's file, in logged order.
// A missing node file gives no records.
void ForEachFileRecord(RunContext& ctx, const FtnAddress& address,
                       const std::function<void(const FileRecord&)>& visit);

}  // namespace qorva
