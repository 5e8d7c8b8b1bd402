/*
 * The first serial taken loads the counter into the posting state, and later ones only advance it
 * there. Saving replaces the counter file through a temporary one and clears the unsaved mark.
 */
#include "post/message_serials.h"

#include <algorithm>
#include <cstdlib>

#include "core/calendar.h"
#include "core/diagnostics.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "post/post_run.h"

namespace qorva {
namespace {

// The counter file holds eight hexadecimal digits and a line end.
constexpr int64_t kCounterFileLimit = 64;

uint32_t ClockSeconds(PostRun& ctx) {
  const LocalDateTime now = ctx.platform.Now();
  return static_cast<uint32_t>(
      DateToSeconds(CalendarRecord{now.year, now.month, now.day, now.hour, now.minute, now.second}));
}

uint32_t StoredCounter(const std::string& path) {
  std::string text;
  if (ReadWholeInput(path, text, kCounterFileLimit) != 0) return 0;
  text = Trim(text.substr(0, text.find_first_of("\r\n")));
  // strtoul alone would accept a sign or "0x" and stop quietly at a bad character. "0x1F" gives 0
  // here, which loses to the clock in TakeMessageSerial.
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return 0;
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

std::string MessageSerialPath(const PostRun& ctx) {
  return ctx.run.homeDirectory + kProductName + ".Msg";
}

std::string TakeMessageSerial(PostRun& ctx) {
  PostState& post = ctx.post;
  if (!post.serialsLoaded) {
    // A stored 65a00010 wins over a clock of 65a00000.
    post.nextSerial = std::max(StoredCounter(MessageSerialPath(ctx)), ClockSeconds(ctx));
    post.serialsLoaded = true;
  }
  const uint32_t serial = post.nextSerial++;
  post.serialsUnsaved = true;
  return LowerCase(HexText(serial, 8));
}

int SaveMessageSerials(PostRun& ctx) {
  PostState& post = ctx.post;
  if (!post.serialsUnsaved) return 0;
  const std::string path = MessageSerialPath(ctx);
  TemporaryFile file;
  int err = file.CreateFor(path);
  // The file gets the next free number: after 0000001f is handed out it holds 00000020.
  if (err == 0) err = file.Write(LowerCase(HexText(post.nextSerial, 8)) + "\n");
  if (err == 0) err = file.Commit(path);
  // A failed save keeps the mark, so the next call tries again.
  if (err == 0) post.serialsUnsaved = false;
  return err;
}

}  // namespace qorva
