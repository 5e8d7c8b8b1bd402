#include "logs/paged_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "core/fatal.h"
#include "core/run_context.h"
#include "core/text.h"
#include "logs/work_files.h"
#include "platform/files.h"

namespace qorva {

namespace {

// A work file that could be opened but failed to read, write or seek ends
// the run: the store would otherwise hand out records that were never there.
[[noreturn]] void WorkFileFailure(RunContext& ctx, const char* what, const std::string& path) {
  int code = DosErrorFromErrno(errno);
  FatalText(ctx, std::string("Work file ") + what + " error " + IntToText(code) + ": " + path);
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

void Seek(RunContext& ctx, int fd, int64_t offset, int whence, const std::string& path) {
  if (::lseek(fd, static_cast<off_t>(offset), whence) < 0) WorkFileFailure(ctx, "seek", path);
}

// Reads up to `size` bytes; returns the number read (short only at the end).
std::size_t ReadFully(RunContext& ctx, int fd, uint8_t* data, std::size_t size,
                      const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      WorkFileFailure(ctx, "read", path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteFully(RunContext& ctx, int fd, const uint8_t* data, std::size_t size,
                const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      WorkFileFailure(ctx, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string WorkPath(const RunContext& ctx, const StorePage& kind) {
  return ResolveCaseInsensitive(WorkFileName(ctx, kind.letter));
}

// Reads page k into the buffer. A work file that cannot be opened leaves
// the buffer as it is.
void ReadPage(RunContext& ctx, StorePage& kind, int32_t k) {
  std::string path = WorkPath(ctx, kind);
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return;
  int64_t pageBytes = static_cast<int64_t>(kind.perPage) * static_cast<int64_t>(kind.recordSize);
  Seek(ctx, file.fd(), k * pageBytes, SEEK_SET, path);
  ctx.console.Write("r\b");
  ReadFully(ctx, file.fd(), kind.buffer.data(), static_cast<std::size_t>(pageBytes), path);
  ctx.console.Write(" \b");
}

// Writes the first n records of the buffer as page k. The file is created
// when missing (for any page, so that no page is ever dropped silently);
// when it can neither be opened nor created, the modified flag stays set.
void WritePage(RunContext& ctx, StorePage& kind, int32_t k, int32_t n) {
  std::string path = WorkPath(ctx, kind);
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (!file.ok()) return;
  int64_t pageBytes = static_cast<int64_t>(kind.perPage) * static_cast<int64_t>(kind.recordSize);
  Seek(ctx, file.fd(), k * pageBytes, SEEK_SET, path);
  ctx.console.Write("w\b");
  if (n > 0) {
    WriteFully(ctx, file.fd(), kind.buffer.data(), static_cast<std::size_t>(n) * kind.recordSize,
               path);
  }
  kind.modified = false;
  ctx.console.Write(" \b");
}

// Makes the page holding record `index` the one in memory and returns the
// record's bytes.
uint8_t* Locate(RunContext& ctx, StorePage& kind, int32_t index) {
  if (index < 0 || kind.buffer.empty()) {
    FatalText(ctx, "Work file record " + IntToText(index) + " out of range");
  }
  int32_t page = index / kind.perPage;
  int32_t slot = index % kind.perPage;
  if (page != kind.page) {
    if (kind.modified) WritePage(ctx, kind, kind.page, kind.perPage);
    kind.page = page;
    ReadPage(ctx, kind, page);
  }
  return kind.buffer.data() + static_cast<std::size_t>(slot) * kind.recordSize;
}

void ResetKind(RunContext& ctx, StorePage& kind, bool keep) {
  kind.page = 0;
  kind.modified = false;
  try {
    if (keep) {
      kind.buffer.assign(static_cast<std::size_t>(kind.perPage) * kind.recordSize, 0);
    } else {
      std::vector<uint8_t>().swap(kind.buffer);
    }
  } catch (const std::bad_alloc&) {
    FatalText(ctx, "Not enough memory for the work file pages");
  }
}

void RemoveFile(const std::string& path) { std::remove(ResolveCaseInsensitive(path).c_str()); }

// Node files are always written under their exact names, and the filelist
// report has removed most of them by the time the store is cleared: looking
// for other spellings of each missing one would read the whole work
// directory once per node.
void RemoveNodeFile(const RunContext& ctx, const FtnAddress& address) {
  std::remove(NodeFileName(ctx, address).c_str());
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

// Appends every pending file record to its node file. Consecutive records
// of one node share one open of the file. A node file that can neither be
// opened nor created is skipped.
void WritePendingFileRecords(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  std::size_t i = 0;
  uint8_t bytes[FileRecord::kSize];
  while (i < store.pending.size()) {
    const FtnAddress& address = store.pending[i].address;
    std::string path = NodeFileName(ctx, address);
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    for (; i < store.pending.size() && store.pending[i].address == address; ++i) {
      if (!file.ok()) continue;
      EncodeFileRecord(store.pending[i].record, bytes);
      WriteFully(ctx, file.fd(), bytes, sizeof bytes, path);
    }
  }
  store.pending.clear();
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
  store.pending.clear();
  ResetKind(ctx, store.sessions, true);
  ResetKind(ctx, store.summaries, true);
  ResetKind(ctx, store.fileNodes, store.fileList);
  try {
    if (store.fileList) store.pending.reserve(kPendingFileRecords);
  } catch (const std::bad_alloc&) {
    FatalText(ctx, "Not enough memory for the work file pages");
  }
  store.allocated = true;
}

void ClearSessionFiles(RunContext& ctx) {
  RemoveFile(WorkFileName(ctx, '-'));
  std::string listPath = ResolveCaseInsensitive(WorkFileName(ctx, '$'));
  {
    FileHandle file(::open(listPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.ok()) {
      uint8_t bytes[FileNodeEntry::kSize];
      FileNodeEntry entry;
      while (ReadFully(ctx, file.fd(), bytes, sizeof bytes, listPath) == sizeof bytes) {
        DecodeFileNode(bytes, entry);
        RemoveNodeFile(ctx, entry.address);
      }
    }
  }
  // Nodes of a list page that was never written back have files too.
  for (const FtnAddress& address : ctx.logs.store.fileNodeIndex) RemoveNodeFile(ctx, address);
  RemoveFile(listPath);
}

void ReleaseStore(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  ClearSessionFiles(ctx);
  std::vector<uint8_t>().swap(store.sessions.buffer);
  std::vector<uint8_t>().swap(store.summaries.buffer);
  std::vector<uint8_t>().swap(store.fileNodes.buffer);
  std::vector<PendingFileRecord>().swap(store.pending);
  std::vector<FtnAddress>().swap(store.fileNodeIndex);
  store.sessions.modified = store.summaries.modified = store.fileNodes.modified = false;
  store.allocated = false;
  RemoveFile(WorkFileName(ctx, '%'));
}

void GetSession(RunContext& ctx, int32_t index, SessionRecord& record) {
  DecodeSession(Locate(ctx, ctx.logs.store.sessions, index), record);
}

void PutSession(RunContext& ctx, int32_t index, const SessionRecord& record) {
  EncodeSession(record, Locate(ctx, ctx.logs.store.sessions, index));
  ctx.logs.store.sessions.modified = true;
}

void GetSummary(RunContext& ctx, int32_t index, NodeSummary& record) {
  DecodeSummary(Locate(ctx, ctx.logs.store.summaries, index), record);
}

void PutSummary(RunContext& ctx, int32_t index, const NodeSummary& record) {
  EncodeSummary(record, Locate(ctx, ctx.logs.store.summaries, index));
  ctx.logs.store.summaries.modified = true;
}

// Brings the list's pages up to date with the in-memory list.
void WriteFileNodeList(RunContext& ctx) {
  PagedStore& store = ctx.logs.store;
  if (!store.fileNodesStale || store.fileNodes.buffer.empty()) return;
  store.fileNodesStale = false;
  FileNodeEntry entry;
  for (int32_t i = 0; i < store.fileNodeCount; ++i) {
    entry.address = store.fileNodeIndex[static_cast<std::size_t>(i)];
    PutFileNode(ctx, i, entry);
  }
}

void GetFileNode(RunContext& ctx, int32_t index, FileNodeEntry& entry) {
  WriteFileNodeList(ctx);
  DecodeFileNode(Locate(ctx, ctx.logs.store.fileNodes, index), entry);
}

void PutFileNode(RunContext& ctx, int32_t index, const FileNodeEntry& entry) {
  EncodeFileNode(entry, Locate(ctx, ctx.logs.store.fileNodes, index));
  ctx.logs.store.fileNodes.modified = true;
}

void FlushKind(RunContext& ctx, StoreKind which) {
  PagedStore& store = ctx.logs.store;
  if (which == StoreKind::kFileNodes) WriteFileNodeList(ctx);
  auto [kind, count] = KindOf(store, which);
  if (!kind.buffer.empty()) {
    int64_t below = static_cast<int64_t>(count) -
                    static_cast<int64_t>(kind.page) * kind.perPage;
    auto n = static_cast<int32_t>(std::clamp<int64_t>(below, 0, kind.perPage));
    WritePage(ctx, kind, kind.page, n);
  }
  if (which == StoreKind::kFileNodes) WritePendingFileRecords(ctx);
}

void AddFileRecord(RunContext& ctx, const FtnAddress& address, const FileRecord& record) {
  PagedStore& store = ctx.logs.store;
  if (!store.fileList || store.fileNodes.buffer.empty()) return;
  // The sorted list lives in memory while the scan adds to it, found by
  // binary search; its pages are written in one pass when the list is
  // flushed. Shifting every later entry through the paged work file at each
  // new node would cost time in the square of the number of nodes.
  auto less = [](const FtnAddress& a, const FtnAddress& b) { return CompareAddresses(a, b) < 0; };
  auto at = std::lower_bound(store.fileNodeIndex.begin(), store.fileNodeIndex.end(), address, less);
  if (at == store.fileNodeIndex.end() || !(*at == address)) {
    store.fileNodeIndex.insert(at, address);
    ++store.fileNodeCount;
    store.fileNodesStale = true;
  }
  if (static_cast<int32_t>(store.pending.size()) >= kPendingFileRecords) {
    WritePendingFileRecords(ctx);
  }
  PendingFileRecord item{address, record};
  CutInPlace(item.record.name, kFileNameLength);
  store.pending.push_back(std::move(item));
}

std::string NodeFileName(const RunContext& ctx, const FtnAddress& address) {
  return ctx.run.workDirectory + HexText(AddressKey(ctx, address), 8) + ".ST$";
}

void ForEachFileRecord(RunContext& ctx, const FtnAddress& address,
                       const std::function<void(const FileRecord&)>& visit) {
  std::string path = ResolveCaseInsensitive(NodeFileName(ctx, address));
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return;
  uint8_t bytes[FileRecord::kSize];
  FileRecord record;
  while (ReadFully(ctx, file.fd(), bytes, sizeof bytes, path) == sizeof bytes) {
    DecodeFileRecord(bytes, record);
    visit(record);
  }
}

}  // namespace qorva
