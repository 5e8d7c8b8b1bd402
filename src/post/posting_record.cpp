#include "post/posting_record.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "post/post_run.h"

namespace qorva {
namespace {

// The record is small: a line per section posted by a run that did not end.
constexpr int64_t kRecordLimit = 1 << 20;

struct Entry {
  char state = 'P';  // 'P' about to be placed, 'D' placed
  std::string key;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string temporary;
  std::string packet;
};

std::string RecordPath(const RunState& run) { return ResolveCaseInsensitive(run.homeDirectory + kProductName + ".Pst"); }

// Fields are separated by TAB; a TAB or line end in a field (a log path
// could hold one) is written as a blank.
std::string Field(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

std::vector<Entry> ReadRecord(const RunState& run) {
  std::vector<Entry> entries;
  FileHandle file;
  if (OpenInput(RecordPath(run), file, true) != 0) return entries;
  std::string text;
  char block[4096];
  for (std::size_t got = 0; text.size() < kRecordLimit; text.append(block, got)) {
    if (file.ReadAt(static_cast<int64_t>(text.size()), block, sizeof block, got) != 0 || got == 0) break;
  }
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t end = text.find('\n', p);
    if (end == std::string::npos) break;  // a line cut short is no entry
    std::vector<std::string> fields;
    std::size_t q = p;
    while (q <= end) {
      std::size_t tab = text.find('\t', q);
      if (tab == std::string::npos || tab > end) tab = end;
      fields.push_back(text.substr(q, tab - q));
      q = tab + 1;
    }
    p = end + 1;
    if (fields.size() != 6 || (fields[0] != "P" && fields[0] != "D")) continue;
    Entry e;
    e.state = fields[0][0];
    e.key = fields[1];
    e.device = std::strtoull(fields[2].c_str(), nullptr, 10);
    e.inode = std::strtoull(fields[3].c_str(), nullptr, 10);
    e.temporary = fields[4];
    e.packet = fields[5];
    entries.push_back(std::move(e));
  }
  return entries;
}

// Replaces the record by `entries` in one rename; with none it goes. A
// record that cannot be written is told in the self-log: the posting
// itself goes on (a stop then may post it twice, as before).
void WriteRecord(PostRun& ctx, const std::vector<Entry>& entries) {
  const std::string path = RecordPath(ctx.run);
  if (entries.empty()) {
    if (const int err = RemoveFile(path); err != 0 && err != kDosFileNotFound)
      ctx.diagnostics.Note(2, "Can't erase the posting record " + path + ": " + ErrorReason(err));
    return;
  }
  std::string text;
  for (const Entry& e : entries) {
    text += std::string(1, e.state) + "\t" + Field(e.key) + "\t" + std::to_string(e.device) + "\t" +
            std::to_string(e.inode) + "\t" + Field(e.temporary) + "\t" + Field(e.packet) + "\n";
  }
  TemporaryFile temp;
  int err = temp.Create(ctx.run.homeDirectory, kTemporaryPrefix, 0600);
  if (err == 0) err = temp.Write(text);
  if (err == 0) err = temp.Commit(path);
  if (err != 0) ctx.diagnostics.Note(2, "Can't write the posting record " + path + ": " + ErrorReason(err));
}

// The section a key belongs to: the number it starts with.
int SectionOf(const std::string& key) { return StrToInt(key.substr(0, key.find(' '))); }

}  // namespace

std::string LogPlaceText(const std::string& logPath) {
  FileStatus status;
  if (logPath.empty() || GetFileStatus(logPath, status) != 0) return logPath + " -;";
  return logPath + " " + std::to_string(status.device) + ":" + std::to_string(status.inode) + ";";
}

std::string PostingKey(const PostRun& ctx) {
  const SectionSettings& s = ctx.config.settings;
  std::string key = std::to_string(ctx.run.currentSection) + " " + std::to_string(s.periodStart) + "-" +
                    std::to_string(s.periodEnd) + " ";
  for (const PostingEntry& entry : s.postingList)
    if (entry.kind != 0) key += std::to_string(entry.kind) + (entry.join ? "+" : ",");
  return key + " " + ctx.run.postingLogs;
}

void RecoverPostingRecord(PostRun& ctx) {
  std::vector<Entry> entries = ReadRecord(ctx.run);
  bool changed = false;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->state == 'D') {
      ++it;
      continue;
    }
    // The temporary file is never picked up by a tosser: still there, the
    // packet was never placed; gone, the rename took it to its name.
    FileStatus status;
    const bool unplaced = GetFileStatus(it->temporary, status) == 0 && status.device == it->device &&
                          status.inode == it->inode;
    changed = true;
    if (unplaced) {
      it = entries.erase(it);
    } else {
      it->state = 'D';
      ++it;
    }
  }
  if (changed) WriteRecord(ctx, entries);
  ctx.post.postedBefore.clear();
  for (const Entry& e : entries) ctx.post.postedBefore.push_back(e.key);
}

bool AlreadyPosted(PostRun& ctx, const std::string& key) {
  const std::vector<std::string>& before = ctx.post.postedBefore;
  return std::find(before.begin(), before.end(), key) != before.end();
}

void NotePosting(PostRun& ctx, const std::string& key, const std::string& temporary, const FileStatus& status,
                 bool placed, const std::string& packet) {
  std::vector<Entry> entries = ReadRecord(ctx.run);
  std::erase_if(entries, [&](const Entry& e) { return e.key == key; });
  entries.push_back(Entry{placed ? 'D' : 'P', key, status.device, status.inode, temporary, packet});
  WriteRecord(ctx, entries);
}

void ClearPostingRecord(PostRun& ctx) {
  std::vector<Entry> entries = ReadRecord(ctx.run);
  if (entries.empty()) return;
  const std::vector<int>& posted = ctx.post.sectionsPosted;
  const std::size_t before = entries.size();
  std::erase_if(entries, [&](const Entry& e) {
    return std::find(posted.begin(), posted.end(), SectionOf(e.key)) != posted.end();
  });
  if (entries.size() != before) WriteRecord(ctx, entries);
}

}  // namespace qorva
