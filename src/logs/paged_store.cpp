#include "logs/paged_store.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include "config/address.h"
#include "core/fatal.h"
#include "core/run_context.h"
#include "core/run_stop.h"
#include "core/text.h"
#include "logs/work_files.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

// A work file that failed to read, write or seek ends the run: the store
// would otherwise hand out records that were never there.
[[noreturn]] void WorkFileFailure(RunContext& ctx, const char* what, const std::string& path, int code) {
  EndOnIoFailure(ctx, std::string("Work file ") + what + " error: " + path, code);
}

constexpr int kDosReadFault = 100 + EIO;  // a page that should be there came back short

int64_t PageBytes(const StorePage& kind) {
  return static_cast<int64_t>(kind.perPage) * static_cast<int64_t>(kind.recordSize);
}

// Creates the kind's work file at its first write. The name is fixed then,
// so the file is removed under the name it was created with.
void EnsureWorkFile(RunContext& ctx, StorePage& kind) {
  if (kind.file.IsOpen()) return;
  kind.path = WorkFileName(ctx, kind.letter);
  int fd = -1;
  int err = CreateWorkFile(kind.path, fd);
  if (err != 0) WorkFileFailure(ctx, "create", kind.path, err);
  kind.file.Reset(fd);
  kind.fileBytes = 0;
}

void CloseWorkFile(StorePage& kind, bool remove) {
  kind.file.Reset();
  if (remove && !kind.path.empty()) RemoveFile(kind.path);
  kind.path.clear();
  kind.fileBytes = 0;
}

// Reads page k into `page`. Bytes of the page that the file should hold
// (everything written there before) must come back; a page beyond what
// was written starts as zeros.
void ReadPage(RunContext& ctx, StorePage& kind, CachedPage& page, int32_t k) {
  std::fill(page.bytes.begin(), page.bytes.end(), uint8_t{0});
  page.number = k;
  page.modified = false;
  const int64_t offset = k * PageBytes(kind);
  if (!kind.file.IsOpen() || offset >= kind.fileBytes) return;
  const auto expected = static_cast<std::size_t>(std::min(PageBytes(kind), kind.fileBytes - offset));
  ctx.console.Write("r\b");
  std::size_t got = 0;
  int err = ReadBytesAt(kind.file.fd(), offset, page.bytes.data(), expected, got);
  if (err == 0 && got != expected) err = kDosReadFault;
  if (err != 0) WorkFileFailure(ctx, "read", kind.path, err);
  ctx.console.Write(" \b");
}

// Writes the first n records of the page to the work file.
void WritePage(RunContext& ctx, StorePage& kind, CachedPage& page, int32_t n) {
  EnsureWorkFile(ctx, kind);
  const int64_t offset = page.number * PageBytes(kind);
  const std::size_t size = static_cast<std::size_t>(n) * kind.recordSize;
  ctx.console.Write("w\b");
  if (size > 0) {
    int err = WriteAllBytesAt(kind.file.fd(), offset, page.bytes.data(), size);
    if (err != 0) WorkFileFailure(ctx, "write", kind.path, err);
    kind.fileBytes = std::max(kind.fileBytes, offset + static_cast<int64_t>(size));
  }
  page.modified = false;
  ctx.console.Write(" \b");
}

// A free page buffer: a new one while the cache has room, else the least
// recently used one, written back first when it was changed.
CachedPage& TakePage(RunContext& ctx, StorePage& kind) {
  if (kind.pages.size() < kCachedPages) {
    try {
      kind.pages.emplace_back();
      kind.pages.back().bytes.resize(static_cast<std::size_t>(PageBytes(kind)));
    } catch (const std::bad_alloc&) {
      FatalText(ctx, "Not enough memory for the work file pages");
    }
    return kind.pages.back();
  }
  CachedPage* oldest = &kind.pages.front();
  for (CachedPage& page : kind.pages)
    if (page.lastUse < oldest->lastUse) oldest = &page;
  if (oldest->modified) WritePage(ctx, kind, *oldest, kind.perPage);
  return *oldest;
}

// Makes the page holding record `index` one in memory and returns the
// record's bytes.
uint8_t* Locate(RunContext& ctx, StorePage& kind, int32_t index, bool forWrite) {
  if (index < 0 || !kind.inUse) {
    FatalText(ctx, "Work file record " + IntToText(index) + " out of range");
  }
  StopIfSignalled(ctx);
  const int32_t number = index / kind.perPage;
  const int32_t slot = index % kind.perPage;
  CachedPage* page = nullptr;
  for (CachedPage& cached : kind.pages)
    if (cached.number == number) page = &cached;
  if (page == nullptr) {
    page = &TakePage(ctx, kind);
    ReadPage(ctx, kind, *page, number);
  }
  page->lastUse = ++kind.useClock;
  if (forWrite) page->modified = true;
  return page->bytes.data() + static_cast<std::size_t>(slot) * kind.recordSize;
}

void ResetKind(StorePage& kind, bool keep) {
  CloseWorkFile(kind, false);
  std::vector<CachedPage>().swap(kind.pages);
  kind.useClock = 0;
  kind.inUse = keep;
}

// The page of a kind and the number of records the caller keeps for it.
std::pair<StorePage&, int32_t> KindOf(PagedStore& store, StoreKind kind) {
  switch (kind) {
    case StoreKind::kSessions:
      return {store.sessions, store.sessionCount};
    case StoreKind::kSummaries:
      return {store.summaries, store.summaryCount};
    case StoreKind::kFileNodes:
      break;
  }
  return {store.fileNodes, store.fileNodeCount};
}

// Closes a node's file; `counted` when it was one of the files kept open.
void CloseNodeFile(PagedStore& store, NodeFile& node, bool counted = true) {
  if (!node.file.IsOpen()) return;
  node.file.Reset();
  if (counted) --store.openNodeFiles;
}

// Gives a node's held records back, room and all.
void DropHeld(PagedStore& store, NodeFile& node) {
  store.heldBytes -= static_cast<int64_t>(node.held.capacity());
  std::string().swap(node.held);
}

// Appends each node's held records to its file with one write and gives
// their room back. The file is created exclusively the first time, and
// reopened later without following a link and only while it is a regular
// file. The first kOpenNodeFiles files stay open until the store is
// released.
void SpillHeldFileRecords(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  for (NodeFile& node : store.nodeFiles) {
    if (node.held.empty()) {
      DropHeld(store, node);
      continue;
    }
    const std::string path = NodeFileName(ctx, node.address);
    const bool kept = node.file.IsOpen();
    if (!kept) {
      int fd = -1;
      int err = node.created ? OpenExistingForWrite(path, true, fd) : CreateWorkFile(path, fd);
      node.file.Reset(err == 0 ? fd : -1);
      // A reopened file must be the very file this run created (same device
      // and inode): a file put in its place meanwhile is never written to.
      FileStatus now;
      if (err == 0 && node.file.Status(now) != 0) err = kDosAccessDenied;
      if (err == 0 && node.created && !now.SameFile(node.identity)) err = kDosAccessDenied;
      if (err != 0) {
        node.file.Reset();
        WorkFileFailure(ctx, node.created ? "open" : "create", path, err);
      }
      if (!node.created) node.identity = now;
      node.created = true;
    }
    const int err = node.file.Write(node.held.data(), node.held.size());
    if (!kept && err == 0 && store.openNodeFiles < kOpenNodeFiles) {
      ++store.openNodeFiles;
    } else if (!kept || err != 0) {
      CloseNodeFile(store, node, kept);
    }
    if (err != 0) WorkFileFailure(ctx, "write", path, err);
    DropHeld(store, node);
  }
  store.heldBytes = 0;
}

// Room for one more record in the node's buffer. The buffer grows by
// doubling up to a megabyte a step, so that the room taken stays close to
// the bytes used; room beyond the memory limit spills every node first.
void MakeRoomForRecord(RunContext& ctx, NodeFile& node) {
  PagedStore& store = ctx.logs.store;
  const std::size_t used = node.held.size();
  if (used + FileRecord::kSize <= node.held.capacity()) return;
  constexpr std::size_t kFirstRoom = 4 * FileRecord::kSize;  // small: a log may name many thousand nodes
  constexpr std::size_t kLargestStep = (std::size_t{1} << 20) / FileRecord::kSize * FileRecord::kSize;
  std::size_t room = std::max(kFirstRoom, used + std::min(used, kLargestStep));
  if (store.heldBytes - static_cast<int64_t>(node.held.capacity()) + static_cast<int64_t>(room) >
      store.fileRecordMemory) {
    SpillHeldFileRecords(ctx);
    room = kFirstRoom;
  }
  store.heldBytes -= static_cast<int64_t>(node.held.capacity());
  try {
    node.held.reserve(room);
  } catch (const std::bad_alloc&) {
    FatalText(ctx, "Not enough memory for the file records");
  }
  store.heldBytes += static_cast<int64_t>(node.held.capacity());
}

void RemoveCreatedNodeFiles(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  for (NodeFile& node : store.nodeFiles) {
    CloseNodeFile(store, node);
    if (node.created) RemoveFile(NodeFileName(ctx, node.address));
    node.created = false;
    DropHeld(store, node);
  }
  store.heldBytes = 0;
}

// "<8 hex digits>.ST$" in any case: the name of a node file.
bool IsNodeFileName(std::string_view name) {
  if (name.size() != 12 || !WildcardMatch("????????.st$", name)) return false;
  return std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void AllocateStore(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  store.fileList = ctx.config.settings.statistics.filelist;
  store.sessionCount = 0;
  store.summaryCount = 0;
  store.fileNodeCount = 0;
  store.fileNodeIndex.clear();
  store.fileNodesStale = false;
  RemoveCreatedNodeFiles(ctx);
  store.nodeFiles.clear();
  store.nodeFileOf.clear();
  ResetKind(store.sessions, true);
  ResetKind(store.summaries, true);
  ResetKind(store.fileNodes, store.fileList);
  store.allocated = true;
}

void ClearSessionFiles(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  const bool sessionsKept = store.sessions.inUse;
  CloseWorkFile(store.sessions, true);
  std::vector<CachedPage>().swap(store.sessions.pages);
  store.sessions.inUse = sessionsKept;
  RemoveCreatedNodeFiles(ctx);
  const bool nodesKept = store.fileNodes.inUse;
  CloseWorkFile(store.fileNodes, true);
  std::vector<CachedPage>().swap(store.fileNodes.pages);
  store.fileNodes.inUse = nodesKept;
}

void ReleaseStore(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  ClearSessionFiles(ctx);
  CloseWorkFile(store.summaries, true);
  ResetKind(store.sessions, false);
  ResetKind(store.summaries, false);
  ResetKind(store.fileNodes, false);
  std::vector<NodeFile>().swap(store.nodeFiles);
  store.nodeFileOf.clear();
  std::vector<FtnAddress>().swap(store.fileNodeIndex);
  store.allocated = false;
}

void RemoveLeftoverWorkFiles(RunContext& ctx) {
  for (char letter : {'-', '%', '$', '#'}) RemoveFile(WorkFileName(ctx, letter));
  // One pass over the directory finds the node files, whatever their
  // addresses were.
  FileSearch search;
  FoundFile found;
  for (int err = FindFirst(ctx.run.workDirectory + "*.ST$", 0, search, found); err == 0;
       err = FindNext(search, found)) {
    if (IsNodeFileName(found.name)) RemoveFile(ctx.run.workDirectory + found.name);
  }
}

void AbandonStore(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  for (StorePage* kind : {&store.sessions, &store.summaries, &store.fileNodes}) CloseWorkFile(*kind, true);
  RemoveCreatedNodeFiles(ctx);
}

void GetSession(RunContext& ctx, int32_t index, SessionRecord& record) {
  DecodeSession(Locate(ctx, ctx.logs.store.sessions, index, false), record);
}

void PutSession(RunContext& ctx, int32_t index, const SessionRecord& record) {
  EncodeSession(record, Locate(ctx, ctx.logs.store.sessions, index, true));
}

void GetSummary(RunContext& ctx, int32_t index, NodeSummary& record) {
  DecodeSummary(Locate(ctx, ctx.logs.store.summaries, index, false), record);
}

void PutSummary(RunContext& ctx, int32_t index, const NodeSummary& record) {
  EncodeSummary(record, Locate(ctx, ctx.logs.store.summaries, index, true));
}

// Brings the list's pages up to date with the in-memory list.
void WriteFileNodeList(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  if (!store.fileNodesStale || !store.fileNodes.inUse) return;
  store.fileNodesStale = false;
  FileNodeEntry entry;
  for (int32_t i = 0; i < store.fileNodeCount; ++i) {
    entry.address = store.fileNodeIndex[static_cast<std::size_t>(i)];
    PutFileNode(ctx, i, entry);
  }
}

void GetFileNode(RunContext& ctx, int32_t index, FileNodeEntry& entry) {
  WriteFileNodeList(ctx);
  DecodeFileNode(Locate(ctx, ctx.logs.store.fileNodes, index, false), entry);
}

void PutFileNode(RunContext& ctx, int32_t index, const FileNodeEntry& entry) {
  EncodeFileNode(entry, Locate(ctx, ctx.logs.store.fileNodes, index, true));
}

// Writes every changed page of the kind back, each with its records below
// the count.
void FlushKind(RunContext& ctx, StoreKind which) {
  PagedStore& store = ctx.logs.store;
  if (which == StoreKind::kFileNodes) WriteFileNodeList(ctx);
  auto [kind, count] = KindOf(store, which);
  for (CachedPage& page : kind.pages) {
    if (!page.modified) continue;
    int64_t below = static_cast<int64_t>(count) - static_cast<int64_t>(page.number) * kind.perPage;
    WritePage(ctx, kind, page, static_cast<int32_t>(std::clamp<int64_t>(below, 0, kind.perPage)));
  }
}

void AddFileRecord(RunContext& ctx, const FtnAddress& address, const FileRecord& record) {
  PagedStore& store = ctx.logs.store;
  if (!store.fileList || !store.fileNodes.inUse) return;
  auto [slot, added] = store.nodeFileOf.try_emplace(PackAddress(address), store.nodeFiles.size());
  if (added) {
    store.nodeFiles.emplace_back().address = address;
    // A node new to the store is new to the sorted list as well. The list
    // lives in memory while the scan adds to it, found by binary search;
    // its pages are written in one pass when the list is flushed. Shifting
    // every later entry through the paged work file at each new node would
    // cost time in the square of the number of nodes.
    auto less = [](const FtnAddress& a, const FtnAddress& b) { return CompareAddresses(a, b) < 0; };
    auto at = std::lower_bound(store.fileNodeIndex.begin(), store.fileNodeIndex.end(), address, less);
    if (at == store.fileNodeIndex.end() || !(*at == address)) {
      store.fileNodeIndex.insert(at, address);
      ++store.fileNodeCount;
      store.fileNodesStale = true;
    }
  }
  NodeFile& node = store.nodeFiles[slot->second];
  MakeRoomForRecord(ctx, node);
  uint8_t bytes[FileRecord::kSize];
  EncodeFileRecord(record, bytes);  // the name is cut to its 12 bytes on the way
  node.held.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string NodeFileName(const RunContext& ctx, const FtnAddress& address) {
  return ctx.run.workDirectory + HexText(AddressKey(ctx, address), 8) + ".ST$";
}

namespace {
NodeFile* FindNodeFile(PagedStore& store, const FtnAddress& address) {
  auto at = store.nodeFileOf.find(PackAddress(address));
  return at == store.nodeFileOf.end() ? nullptr : &store.nodeFiles[at->second];
}
}  // namespace

bool NodeFileWritten(const RunContext& ctx, const FtnAddress& address) {
  const PagedStore& store = ctx.logs.store;
  auto at = store.nodeFileOf.find(PackAddress(address));
  if (at == store.nodeFileOf.end()) return false;
  const NodeFile& node = store.nodeFiles[at->second];
  return node.created || !node.held.empty();
}

bool RemoveNodeFile(RunContext& ctx, const FtnAddress& address) {
  NodeFile* node = FindNodeFile(ctx.logs.store, address);
  if (node == nullptr) return true;
  DropHeld(ctx.logs.store, *node);
  if (!node->created) return true;
  CloseNodeFile(ctx.logs.store, *node);
  node->created = false;
  const int err = RemoveFile(NodeFileName(ctx, address));
  return err == 0 || err == kDosFileNotFound;
}

// The node's file, when records were written out to it, is read in large
// blocks, then the held records follow. The file is opened only as the
// regular file this run wrote: a link put in its place is not followed.
void ForEachFileRecord(RunContext& ctx, const FtnAddress& address,
                       const std::function<void(const FileRecord&)>& visit) {
  NodeFile* node = FindNodeFile(ctx.logs.store, address);
  if (node == nullptr) return;
  FileRecord record;
  auto visitAll = [&](const uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at + FileRecord::kSize <= size; at += FileRecord::kSize) {
      DecodeFileRecord(bytes + at, record);
      visit(record);
    }
  };
  if (node->created) {
    const std::string path = NodeFileName(ctx, address);
    FileHandle file;
    if (OpenInput(path, file, true) == 0) {
      constexpr std::size_t kRecordsPerRead = 8192;
      std::vector<uint8_t> block(kRecordsPerRead * FileRecord::kSize);
      int64_t offset = 0;
      for (;;) {
        std::size_t got = 0;
        int err = file.ReadAt(offset, block.data(), block.size(), got);
        if (err != 0) {
          file.Reset();
          WorkFileFailure(ctx, "read", path, err);
        }
        visitAll(block.data(), got);
        offset += static_cast<int64_t>(got);
        if (got < block.size()) break;
      }
    }
  }
  // The visit may not change the store, so the held bytes stay where they are.
  const std::string& held = node->held;
  visitAll(reinterpret_cast<const uint8_t*>(held.data()), held.size());
}

}  // namespace qorva
