#include "logs/paged_store.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include "config/address.h"
#include "core/diagnostics.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

namespace {

constexpr int kDosReadFault = 100 + EIO;  // a page that should be there came back short

int64_t PageBytes(const StorePage& kind) {
  return static_cast<int64_t>(kind.perPage) * static_cast<int64_t>(kind.recordSize);
}

}  // namespace

// A work file that failed to read, write or seek ends the run: the store
// would otherwise hand out records that were never there.
void PagedStore::WorkFileFailure(const char* what, const std::string& path, int code) {
  diagnostics_.EndOnIoFailure(std::string("Work file ") + what + " error: " + path, code);
}

// Creates the kind's work file at its first write. The name is fixed then,
// so the file is removed under the name it was created with.
void PagedStore::EnsureWorkFile(StorePage& kind) {
  if (kind.file.IsOpen()) return;
  kind.path = place.directory + place.stem + kind.letter;
  int fd = -1;
  int err = CreateWorkFile(kind.path, fd);
  if (err != 0) WorkFileFailure("create", kind.path, err);
  kind.file.Reset(fd);
  kind.fileBytes = 0;
}

namespace {

void CloseWorkFile(StorePage& kind, bool remove) {
  kind.file.Reset();
  if (remove && !kind.path.empty()) RemoveFile(kind.path);
  kind.path.clear();
  kind.fileBytes = 0;
}

// Reads page k into `page`. Bytes of the page that the file should hold
// (everything written there before) must come back; a page beyond what
// was written starts as zeros.
}  // namespace

void PagedStore::ReadPage(StorePage& kind, CachedPage& page, int32_t k) {
  std::fill(page.bytes.begin(), page.bytes.end(), uint8_t{0});
  page.number = k;
  page.modified = false;
  const int64_t offset = k * PageBytes(kind);
  if (!kind.file.IsOpen() || offset >= kind.fileBytes) return;
  const auto expected = static_cast<std::size_t>(std::min(PageBytes(kind), kind.fileBytes - offset));
  diagnostics_.Show("r\b");
  std::size_t got = 0;
  int err = ReadBytesAt(kind.file.fd(), offset, page.bytes.data(), expected, got);
  if (err == 0 && got != expected) err = kDosReadFault;
  if (err != 0) WorkFileFailure("read", kind.path, err);
  diagnostics_.Show(" \b");
}

// Writes the first n records of the page to the work file.
void PagedStore::WritePage(StorePage& kind, CachedPage& page, int32_t n) {
  EnsureWorkFile(kind);
  const int64_t offset = page.number * PageBytes(kind);
  const std::size_t size = static_cast<std::size_t>(n) * kind.recordSize;
  diagnostics_.Show("w\b");
  if (size > 0) {
    int err = WriteAllBytesAt(kind.file.fd(), offset, page.bytes.data(), size);
    if (err != 0) WorkFileFailure("write", kind.path, err);
    kind.fileBytes = std::max(kind.fileBytes, offset + static_cast<int64_t>(size));
  }
  page.modified = false;
  diagnostics_.Show(" \b");
}

// A free page buffer: a new one while the cache has room, else the least
// recently used one, written back first when it was changed.
CachedPage& PagedStore::TakePage(StorePage& kind) {
  if (kind.pages.size() < kCachedPages) {
    try {
      kind.pages.emplace_back();
      kind.pages.back().bytes.resize(static_cast<std::size_t>(PageBytes(kind)));
    } catch (const std::bad_alloc&) {
      diagnostics_.Fail("Not enough memory for the work file pages");
    }
    return kind.pages.back();
  }
  CachedPage* oldest = &kind.pages.front();
  for (CachedPage& page : kind.pages)
    if (page.lastUse < oldest->lastUse) oldest = &page;
  if (oldest->modified) WritePage(kind, *oldest, kind.perPage);
  return *oldest;
}

// Makes the page holding record `index` one in memory and returns the
// record's bytes.
uint8_t* PagedStore::Locate(StorePage& kind, int32_t index, bool forWrite) {
  if (index < 0 || !kind.inUse) {
    diagnostics_.Fail("Work file record " + IntToText(index) + " out of range");
  }
  diagnostics_.Poll();
  const int32_t number = index / kind.perPage;
  const int32_t slot = index % kind.perPage;
  CachedPage* page = nullptr;
  for (CachedPage& cached : kind.pages)
    if (cached.number == number) page = &cached;
  if (page == nullptr) {
    page = &TakePage(kind);
    ReadPage(kind, *page, number);
  }
  page->lastUse = ++kind.useClock;
  if (forWrite) page->modified = true;
  return page->bytes.data() + static_cast<std::size_t>(slot) * kind.recordSize;
}

namespace {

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

}  // namespace

// Appends each node's held records to its file with one write and gives
// their room back. The file is created exclusively the first time, and
// reopened later without following a link and only while it is a regular
// file. The first kOpenNodeFiles files stay open until the store is
// released.
void PagedStore::SpillHeldFileRecords() {
  PagedStore& store = *this;
  for (NodeFile& node : store.nodeFiles) {
    if (node.held.empty()) {
      DropHeld(store, node);
      continue;
    }
    const std::string path = NodeFileName(node.address);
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
        WorkFileFailure(node.created ? "open" : "create", path, err);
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
    if (err != 0) WorkFileFailure("write", path, err);
    DropHeld(store, node);
  }
  store.heldBytes = 0;
}

// Room for one more record in the node's buffer. The buffer grows by
// doubling up to a megabyte a step, so that the room taken stays close to
// the bytes used; room beyond the memory limit spills every node first.
void PagedStore::MakeRoomForRecord(NodeFile& node) {
  PagedStore& store = *this;
  const std::size_t used = node.held.size();
  if (used + FileRecord::kSize <= node.held.capacity()) return;
  constexpr std::size_t kFirstRoom = 4 * FileRecord::kSize;  // small: a log may name many thousand nodes
  constexpr std::size_t kLargestStep = (std::size_t{1} << 20) / FileRecord::kSize * FileRecord::kSize;
  std::size_t room = std::max(kFirstRoom, used + std::min(used, kLargestStep));
  if (store.heldBytes - static_cast<int64_t>(node.held.capacity()) + static_cast<int64_t>(room) >
      store.fileRecordMemory) {
    SpillHeldFileRecords();
    room = kFirstRoom;
  }
  store.heldBytes -= static_cast<int64_t>(node.held.capacity());
  try {
    node.held.reserve(room);
  } catch (const std::bad_alloc&) {
    diagnostics_.Fail("Not enough memory for the file records");
  }
  store.heldBytes += static_cast<int64_t>(node.held.capacity());
}

void PagedStore::RemoveCreatedNodeFiles() {
  PagedStore& store = *this;
  for (NodeFile& node : store.nodeFiles) {
    CloseNodeFile(store, node);
    if (node.created) RemoveFile(NodeFileName(node.address));
    node.created = false;
    DropHeld(store, node);
  }
  store.heldBytes = 0;
}

namespace {

// "<8 hex digits>.ST$" in any case: the name of a node file.
bool IsNodeFileName(std::string_view name) {
  if (name.size() != 12 || !WildcardMatch("????????.st$", name)) return false;
  return std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void PagedStore::Allocate(StorePlace where, bool withFileList) {
  PagedStore& store = *this;
  place = std::move(where);
  store.fileList = withFileList;
  store.sessionCount = 0;
  store.summaryCount = 0;
  store.fileNodeCount = 0;
  store.fileNodeIndex.clear();
  store.fileNodesStale = false;
  RemoveCreatedNodeFiles();
  store.nodeFiles.clear();
  store.nodeFileOf.clear();
  ResetKind(store.sessions, true);
  ResetKind(store.summaries, true);
  ResetKind(store.fileNodes, store.fileList);
  store.allocated = true;
}

void PagedStore::ClearSessionFiles() {
  PagedStore& store = *this;
  const bool sessionsKept = store.sessions.inUse;
  CloseWorkFile(store.sessions, true);
  std::vector<CachedPage>().swap(store.sessions.pages);
  store.sessions.inUse = sessionsKept;
  RemoveCreatedNodeFiles();
  const bool nodesKept = store.fileNodes.inUse;
  CloseWorkFile(store.fileNodes, true);
  std::vector<CachedPage>().swap(store.fileNodes.pages);
  store.fileNodes.inUse = nodesKept;
}

void PagedStore::Release() {
  PagedStore& store = *this;
  ClearSessionFiles();
  CloseWorkFile(store.summaries, true);
  ResetKind(store.sessions, false);
  ResetKind(store.summaries, false);
  ResetKind(store.fileNodes, false);
  std::vector<NodeFile>().swap(store.nodeFiles);
  store.nodeFileOf.clear();
  std::vector<FtnAddress>().swap(store.fileNodeIndex);
  store.allocated = false;
}

void PagedStore::RemoveLeftoverWorkFiles() {
  for (char letter : {'-', '%', '$', '#'}) RemoveFile(place.directory + place.stem + letter);
  // One pass over the directory finds the node files, whatever their
  // addresses were.
  FileSearch search;
  FoundFile found;
  for (int err = FindFirst(place.directory + "*.ST$", 0, search, found); err == 0;
       err = FindNext(search, found)) {
    if (IsNodeFileName(found.name)) RemoveFile(place.directory + found.name);
  }
}

void PagedStore::Abandon() {
  PagedStore& store = *this;
  for (StorePage* kind : {&store.sessions, &store.summaries, &store.fileNodes}) CloseWorkFile(*kind, true);
  RemoveCreatedNodeFiles();
}

void PagedStore::GetSession(int32_t index, SessionRecord& record) {
  DecodeSession(Locate(sessions, index, false), record);
}

void PagedStore::PutSession(int32_t index, const SessionRecord& record) {
  EncodeSession(record, Locate(sessions, index, true));
}

void PagedStore::GetSummary(int32_t index, NodeSummary& record) {
  DecodeSummary(Locate(summaries, index, false), record);
}

void PagedStore::PutSummary(int32_t index, const NodeSummary& record) {
  EncodeSummary(record, Locate(summaries, index, true));
}

// Brings the list's pages up to date with the in-memory list.
void PagedStore::WriteFileNodeList() {
  PagedStore& store = *this;
  if (!store.fileNodesStale || !store.fileNodes.inUse) return;
  store.fileNodesStale = false;
  FileNodeEntry entry;
  for (int32_t i = 0; i < store.fileNodeCount; ++i) {
    entry.address = store.fileNodeIndex[static_cast<std::size_t>(i)];
    PutFileNode(i, entry);
  }
}

void PagedStore::GetFileNode(int32_t index, FileNodeEntry& entry) {
  WriteFileNodeList();
  DecodeFileNode(Locate(fileNodes, index, false), entry);
}

void PagedStore::PutFileNode(int32_t index, const FileNodeEntry& entry) {
  EncodeFileNode(entry, Locate(fileNodes, index, true));
}

// Writes every changed page of the kind back, each with its records below
// the count.
void PagedStore::FlushKind(StoreKind which) {
  PagedStore& store = *this;
  if (which == StoreKind::kFileNodes) WriteFileNodeList();
  auto [kind, count] = KindOf(store, which);
  for (CachedPage& page : kind.pages) {
    if (!page.modified) continue;
    int64_t below = static_cast<int64_t>(count) - static_cast<int64_t>(page.number) * kind.perPage;
    WritePage(kind, page, static_cast<int32_t>(std::clamp<int64_t>(below, 0, kind.perPage)));
  }
}

void PagedStore::AddFileRecord(const FtnAddress& address, const FileRecord& record) {
  PagedStore& store = *this;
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
  MakeRoomForRecord(node);
  uint8_t bytes[FileRecord::kSize];
  EncodeFileRecord(record, bytes);  // the name is cut to its 12 bytes on the way
  node.held.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string PagedStore::NodeFileName(const FtnAddress& address) const {
  return place.directory + HexText(AddressKey(diagnostics_.Catalogue(), address), 8) + ".ST$";
}

NodeFile* PagedStore::FindNodeFile(const FtnAddress& address) {
  auto at = nodeFileOf.find(PackAddress(address));
  return at == nodeFileOf.end() ? nullptr : &nodeFiles[at->second];
}

bool PagedStore::NodeFileWritten(const FtnAddress& address) const {
  const PagedStore& store = *this;
  auto at = store.nodeFileOf.find(PackAddress(address));
  if (at == store.nodeFileOf.end()) return false;
  const NodeFile& node = store.nodeFiles[at->second];
  return node.created || !node.held.empty();
}

bool PagedStore::RemoveNodeFile(const FtnAddress& address) {
  NodeFile* node = FindNodeFile(address);
  if (node == nullptr) return true;
  DropHeld(*this, *node);
  if (!node->created) return true;
  CloseNodeFile(*this, *node);
  node->created = false;
  const int err = RemoveFile(NodeFileName(address));
  return err == 0 || err == kDosFileNotFound;
}

// The node's file, when records were written out to it, is read in large
// blocks, then the held records follow. The file is opened only as the
// regular file this run wrote: a link put in its place is not followed.
void PagedStore::ForEachFileRecord(const FtnAddress& address,
                                   const std::function<void(const FileRecord&)>& visit) {
  NodeFile* node = FindNodeFile(address);
  if (node == nullptr) return;
  FileRecord record;
  auto visitAll = [&](const uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at + FileRecord::kSize <= size; at += FileRecord::kSize) {
      DecodeFileRecord(bytes + at, record);
      visit(record);
    }
  };
  if (node->created) {
    const std::string path = NodeFileName(address);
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
          WorkFileFailure("read", path, err);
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
