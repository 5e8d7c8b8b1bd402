#pragma once
// The paged store: sessions live in a binary work file in the work
// directory, with a few of its pages in memory, so a log may hold far more
// sessions than memory does. The nodes that have file records are kept in
// memory in address order. File records are held in memory per node, up to kFileRecordMemory bytes
// for all nodes together; beyond that the held records of every node are
// appended to the one spill file (letter '&') as a run, node after node in
// address order, in a few large writes. The filelist reads the nodes in
// that order, so it reads each run forward, block by block: a log of any
// size keeps memory flat and a handful of descriptors, and a usual one
// needs no spill file.
//
// Work files are private to the run: each is created exclusively without
// following links, stays open until the store is released, and a page
// that was written must read back whole (a short read ends the run).
//
// Usage:
//   append a session:  store.PutSession(store.sessionCount, r); ++store.sessionCount;
//   read all sessions: FlushSessions(), then
//                      for (int32_t i = 0; i < store.sessionCount; ++i) store.GetSession(i, r);
//   file records:      AddFileRecord(address, record) while scanning;
//                      fileNodeIndex lists the nodes in address order;
//                      ForEachFileRecord(address, visit) reads a node's records
//                      back in logged order: first those spilled, run after
//                      run, then those still held.
//
// Indices are 32-bit, from 0. The caller keeps the count. Reading a record
// beyond the end of its work file gives whatever the page buffer held.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "logs/records.h"
#include "platform/file_handle.h"

namespace qorva {

class Diagnostics;

// Records per page (32-bit builds).
inline constexpr int32_t kSessionsPerPage = 1000;
// Memory for held file records of all nodes together (buffer room counted,
// not only the bytes used); a record that would need more first sends every
// held record to the spill file.
inline constexpr int64_t kFileRecordMemory = int64_t{16} << 20;
// Bytes of file records written to, and read back from, the spill file at
// a time (whole records).
inline constexpr std::size_t kSpillBlock = std::size_t{8192} * FileRecord::kSize;
// Memory for the read blocks of all runs together: with many runs (a very
// large log) each run's block is smaller, down to kSmallestSpillBlock, so
// that reading back stays flat in memory.
inline constexpr std::size_t kSpillReadMemory = std::size_t{1} << 20;
inline constexpr std::size_t kSmallestSpillBlock = std::size_t{64} * FileRecord::kSize;

// Pages of each kind kept in memory, the most recently used ones.
inline constexpr std::size_t kCachedPages = 4;

// One page in memory: the raw on-disk bytes of `perPage` records.
struct CachedPage {
  int32_t number = -1;
  std::vector<uint8_t> bytes;
  bool modified = false;  // a put changed the page since it was read/written
  uint64_t lastUse = 0;
};

// One kind of record: its work file, open from its first write until the
// store is released, and a small cache of its pages.
struct StorePage {
  StorePage(char kindLetter, std::size_t size, int32_t records)
      : letter(kindLetter), recordSize(size), perPage(records) {}
  char letter;  // WorkFileName letter
  std::size_t recordSize;
  int32_t perPage;
  bool inUse = false;              // the kind is kept in this section
  std::vector<CachedPage> pages;   // at most kCachedPages
  uint64_t useClock = 0;
  FileHandle file;                 // the work file, once created
  std::string path;                // its name, fixed when it was created
  int64_t fileBytes = 0;           // bytes written to it: pages below this must read back whole
};

// A node's records written out in one spill: where they lie in the spill
// file, the run they belong to, and the node's next extent (an index into
// PagedStore::spillExtents, -1 for none). The extents of all nodes share
// one table, so spilling allocates nothing per node.
struct SpillExtent {
  int64_t offset = 0;
  uint32_t bytes = 0;
  uint32_t run = 0;
  int32_t next = -1;
};

// One spill of the held records: its bytes in the spill file, and the block
// of it read back last (so that nodes read in address order read the run
// forward, a block at a time).
struct SpillRun {
  int64_t start = 0, end = 0;
  int64_t blockAt = 0;
  std::vector<uint8_t> block;
};

// One node's file records: those written out to the spill file before, in
// logged order, and those held in memory.
struct NodeFile {
  FtnAddress address{};
  std::string held;          // encoded records not spilled yet, in logged order
  int32_t firstSpilled = -1;  // the node's extents in PagedStore::spillExtents, first and last
  int32_t lastSpilled = -1;
};

// Where a section keeps its work files: the work directory (with its
// trailing slash) and the start of every fixed work-file name in it, to
// which the kind's letter is added (see WorkFileStem).
struct StorePlace {
  std::string directory;
  std::string stem;
};

class PagedStore {
 public:
  // The store speaks (progress marks, errors that end the run) through
  // `diagnostics`, which must outlive it.
  explicit PagedStore(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}
  PagedStore(const PagedStore&) = delete;
  PagedStore& operator=(const PagedStore&) = delete;

  // Clears the counts, page numbers and modified flags; file records are
  // kept only when `withFileList` (the filelist report is on). The work
  // files of the store go to `place`.
  void Allocate(StorePlace place, bool withFileList);
  // Deletes the sessions work file and the spill file this run created, and
  // drops the file records. Names this run
  // never created are not touched: what runs that died left there is
  // removed by RemoveLeftoverWorkFiles when a section starts.
  void ClearSessionFiles();
  // ClearSessionFiles and gives the buffers back.
  void Release();
  // Removes what runs that died left in the work directory: the fixed-name
  // work files of the section (also those of the node summaries and the
  // file-node list that earlier versions wrote), and the per-node "<8 hex digits>.ST$" files
  // of earlier versions. Called when a section
  // starts a new store, with the work directory locked, so nothing there
  // belongs to a live run.
  void RemoveLeftoverWorkFiles();
  // Closes and removes every work file of the store without reading any of
  // them; for a run that ends early. Never fails.
  void Abandon();

  void GetSession(int32_t index, SessionRecord& record);
  void PutSession(int32_t index, const SessionRecord& record);

  // Writes the changed session pages back with the records below the count.
  void FlushSessions();

  // Registers the node in the sorted file-node list if it is new and holds
  // the record for the node (the name is cut to 12 bytes).
  void AddFileRecord(const FtnAddress& address, const FileRecord& record);

  // Whether the node has file records, spilled or held (and they were not
  // dropped since).
  bool HasFileRecords(const FtnAddress& address) const;
  // Forgets the node's file records (the filelist is done with them).
  void DropFileRecords(const FtnAddress& address);

  // Calls `visit` for each file record of the node, in logged order: those
  // spilled, then the held ones.
  void ForEachFileRecord(const FtnAddress& address, const std::function<void(const FileRecord&)>& visit);

  StorePage sessions{'-', SessionRecord::kSize, kSessionsPerPage};
  std::vector<NodeFile> nodeFiles;                        // in order of first appearance
  std::unordered_map<uint64_t, std::size_t> nodeFileOf;   // PackAddress -> index in nodeFiles
  int64_t heldBytes = 0;                                  // room taken by the held records of all nodes
  int64_t fileRecordMemory = kFileRecordMemory;           // limit of heldBytes
  FileHandle spillFile;                                   // the spill file, once created
  std::string spillPath;                                  // its name, fixed when it was created
  int64_t spillBytes = 0;                                 // bytes written to it
  std::vector<SpillRun> spillRuns;                        // one per spill, in order
  std::vector<SpillExtent> spillExtents;                  // of all nodes, in the order written
  std::vector<FtnAddress> fileNodeIndex;  // the nodes with file records, in address order

  int32_t sessionCount = 0;   // sessions stored (kept by the scan)
  // The period the scan's sink admitted the stored sessions to: the reports
  // test none again unless sections of a combined run stored theirs under
  // other periods than the one reported.
  int32_t storedPeriodStart = 0;
  int32_t storedPeriodEnd = 0;
  bool storedPeriodsMixed = false;
  bool fileList = false;      // file records are kept
  bool allocated = false;
  StorePlace place;           // where the work files go

 private:
  [[noreturn]] void WorkFileFailure(const char* what, const std::string& path, int code);
  void EnsureWorkFile(StorePage& kind);
  void ReadPage(StorePage& kind, CachedPage& page, int32_t k);
  void WritePage(StorePage& kind, CachedPage& page, int32_t n);
  CachedPage& TakePage(StorePage& kind);
  uint8_t* Locate(StorePage& kind, int32_t index, bool forWrite);
  void SpillHeldFileRecords();
  void WriteSpill(const void* bytes, std::size_t size);
  void VisitSpilled(const SpillExtent& extent, const std::function<void(const uint8_t*, std::size_t)>& visit);
  void MakeRoomForRecord(NodeFile& node);
  void ClearFileRecords();
  NodeFile* FindNodeFile(const FtnAddress& address);

  Diagnostics& diagnostics_;
};

}  // namespace qorva
