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

// Gives a node's held records back, room and all.
void DropHeld(PagedStore& store, NodeFile& node) {
  store.heldBytes -= static_cast<int64_t>(node.held.capacity());
  std::string().swap(node.held);
}

}  // namespace

// Appends bytes to the spill file, created exclusively at its first write.
void PagedStore::WriteSpill(const void* bytes, std::size_t size) {
  if (size == 0) return;
  if (!spillFile.IsOpen()) {
    spillPath = place.directory + place.stem + '&';
    int fd = -1;
    const int err = CreateWorkFile(spillPath, fd);
    if (err != 0) WorkFileFailure("create", spillPath, err);
    spillFile.Reset(fd);
    spillBytes = 0;
  }
  const int err = spillFile.Write(bytes, size);
  if (err != 0) WorkFileFailure("write", spillPath, err);
  spillBytes += static_cast<int64_t>(size);
}

// Appends the held records of every node to the spill file as one run, node
// after node in the order of the sorted file-node list, in blocks of
// kSpillBlock bytes, and gives their room back.
void PagedStore::SpillHeldFileRecords() {
  PagedStore& store = *this;
  const auto run = static_cast<uint32_t>(store.spillRuns.size());
  const int64_t start = store.spillBytes;
  std::string block;
  auto writeBlock = [&] {
    WriteSpill(block.data(), block.size());
    block.clear();
  };
  for (const FtnAddress& address : store.fileNodeIndex) {
    NodeFile* node = FindNodeFile(address);
    if (node == nullptr) continue;
    if (!node->held.empty()) {
      const std::size_t size = node->held.size();
      const auto extent = static_cast<int32_t>(store.spillExtents.size());
      store.spillExtents.push_back({store.spillBytes + static_cast<int64_t>(block.size()), static_cast<uint32_t>(size), run});
      if (node->lastSpilled >= 0) {
        store.spillExtents[static_cast<std::size_t>(node->lastSpilled)].next = extent;
      } else {
        node->firstSpilled = extent;
      }
      node->lastSpilled = extent;
      if (block.size() + size > kSpillBlock) writeBlock();
      if (size >= kSpillBlock) {
        WriteSpill(node->held.data(), size);
      } else {
        if (block.capacity() < kSpillBlock) block.reserve(kSpillBlock);
        block.append(node->held);
      }
    }
    DropHeld(store, *node);
  }
  writeBlock();
  if (store.spillBytes > start) {
    SpillRun& spilled = store.spillRuns.emplace_back();
    spilled.start = start;
    spilled.end = store.spillBytes;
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

void PagedStore::ClearFileRecords() {
  PagedStore& store = *this;
  for (NodeFile& node : store.nodeFiles) {
    DropHeld(store, node);
    node.firstSpilled = node.lastSpilled = -1;
  }
  std::vector<SpillExtent>().swap(store.spillExtents);
  store.heldBytes = 0;
  store.spillFile.Reset();
  if (!store.spillPath.empty()) RemoveFile(store.spillPath);
  store.spillPath.clear();
  store.spillBytes = 0;
  std::vector<SpillRun>().swap(store.spillRuns);
}

namespace {

// "<8 hex digits>.ST$" in any case: the name of a node file of earlier
// versions, which kept one file per node.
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
  store.storedPeriodsMixed = false;
  store.fileNodeIndex.clear();
  ClearFileRecords();
  store.nodeFiles.clear();
  store.nodeFileOf.clear();
  ResetKind(store.sessions, true);
  store.allocated = true;
}

void PagedStore::ClearSessionFiles() {
  PagedStore& store = *this;
  const bool sessionsKept = store.sessions.inUse;
  CloseWorkFile(store.sessions, true);
  std::vector<CachedPage>().swap(store.sessions.pages);
  store.sessions.inUse = sessionsKept;
  ClearFileRecords();
}

void PagedStore::Release() {
  PagedStore& store = *this;
  ClearSessionFiles();
  ResetKind(store.sessions, false);
  std::vector<NodeFile>().swap(store.nodeFiles);
  store.nodeFileOf.clear();
  std::vector<FtnAddress>().swap(store.fileNodeIndex);
  store.allocated = false;
}

void PagedStore::RemoveLeftoverWorkFiles() {
  for (char letter : {'-', '%', '$', '#', '&'}) RemoveFile(place.directory + place.stem + letter);
  // One pass over the directory finds the node files of earlier versions,
  // whatever their addresses were.
  FileSearch search;
  FoundFile found;
  for (int err = FindFirst(place.directory + "*.ST$", 0, search, found); err == 0;
       err = FindNext(search, found)) {
    if (IsNodeFileName(found.name)) RemoveFile(place.directory + found.name);
  }
}

void PagedStore::Abandon() {
  PagedStore& store = *this;
  CloseWorkFile(store.sessions, true);
  ClearFileRecords();
}

void PagedStore::GetSession(int32_t index, SessionRecord& record) {
  DecodeSession(Locate(sessions, index, false), record);
}

void PagedStore::PutSession(int32_t index, const SessionRecord& record) {
  EncodeSession(record, Locate(sessions, index, true));
}

// Writes every changed session page back, each with its records below the
// count.
void PagedStore::FlushSessions() {
  StorePage& kind = sessions;
  for (CachedPage& page : kind.pages) {
    if (!page.modified) continue;
    int64_t below = static_cast<int64_t>(sessionCount) - static_cast<int64_t>(page.number) * kind.perPage;
    WritePage(kind, page, static_cast<int32_t>(std::clamp<int64_t>(below, 0, kind.perPage)));
  }
}

void PagedStore::AddFileRecord(const FtnAddress& address, const FileRecord& record) {
  PagedStore& store = *this;
  if (!store.fileList || !store.allocated) return;
  auto [slot, added] = store.nodeFileOf.try_emplace(PackAddress(address), store.nodeFiles.size());
  if (added) {
    store.nodeFiles.emplace_back().address = address;
    // A node new to the store is new to the sorted list as well, found by
    // binary search.
    auto less = [](const FtnAddress& a, const FtnAddress& b) { return CompareAddresses(a, b) < 0; };
    auto at = std::lower_bound(store.fileNodeIndex.begin(), store.fileNodeIndex.end(), address, less);
    if (at == store.fileNodeIndex.end() || !(*at == address)) {
      store.fileNodeIndex.insert(at, address);
    }
  }
  NodeFile& node = store.nodeFiles[slot->second];
  MakeRoomForRecord(node);
  uint8_t bytes[FileRecord::kSize];
  EncodeFileRecord(record, bytes);  // the name is cut to its 12 bytes on the way
  node.held.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

NodeFile* PagedStore::FindNodeFile(const FtnAddress& address) {
  auto at = nodeFileOf.find(PackAddress(address));
  return at == nodeFileOf.end() ? nullptr : &nodeFiles[at->second];
}

bool PagedStore::HasFileRecords(const FtnAddress& address) const {
  auto at = nodeFileOf.find(PackAddress(address));
  if (at == nodeFileOf.end()) return false;
  const NodeFile& node = nodeFiles[at->second];
  return node.firstSpilled >= 0 || !node.held.empty();
}

void PagedStore::DropFileRecords(const FtnAddress& address) {
  NodeFile* node = FindNodeFile(address);
  if (node == nullptr) return;
  DropHeld(*this, *node);
  node->firstSpilled = node->lastSpilled = -1;
}

// Hands the extent's bytes to `visit` in whole records, from the block of
// its run read last when it holds them, else from a new block read at the
// extent (the run's share of kSpillReadMemory, within kSmallestSpillBlock
// and kSpillBlock, or what is left of the run). Every extent starts at a
// whole record, so every block does.
void PagedStore::VisitSpilled(const SpillExtent& extent,
                              const std::function<void(const uint8_t*, std::size_t)>& visit) {
  SpillRun& run = spillRuns[extent.run];
  const std::size_t share = kSpillReadMemory / spillRuns.size() / FileRecord::kSize * FileRecord::kSize;
  const std::size_t blockSize = std::clamp(share, kSmallestSpillBlock, kSpillBlock);
  int64_t at = extent.offset;
  const int64_t end = extent.offset + extent.bytes;
  while (at < end) {
    const int64_t blockEnd = run.blockAt + static_cast<int64_t>(run.block.size());
    if (at < run.blockAt || at >= blockEnd) {
      const auto size = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(blockSize), run.end - at));
      try {
        run.block.resize(size);
      } catch (const std::bad_alloc&) {
        diagnostics_.Fail("Not enough memory for the file records");
      }
      std::size_t got = 0;
      int err = spillFile.ReadAt(at, run.block.data(), size, got);
      if (err == 0 && got != size) err = kDosReadFault;
      if (err != 0) WorkFileFailure("read", spillPath, err);
      run.blockAt = at;
      continue;
    }
    const auto n = static_cast<std::size_t>(std::min(end, blockEnd) - at);
    visit(run.block.data() + (at - run.blockAt), n);
    at += static_cast<int64_t>(n);
  }
}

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
  for (int32_t at = node->firstSpilled; at >= 0; at = spillExtents[static_cast<std::size_t>(at)].next) {
    VisitSpilled(spillExtents[static_cast<std::size_t>(at)], visitAll);
  }
  // The visit may not change the store, so the held bytes stay where they are.
  const std::string& held = node->held;
  visitAll(reinterpret_cast<const uint8_t*>(held.data()), held.size());
}

}  // namespace qorva
