/*
 * Appends time-stamped, level-filtered lines to a log file, and queues them while no file is
 * bound. SelfLogOpen binds the name and replays the queue through SelfLogWrite, the one place that
 * formats a line. Both work on the SelfLog behind SelfLogWriter, where SelfLogHold parks an open
 * stream that SelfLogWrite then uses instead of opening the file itself.
 */
#include "core/self_log.h"

#include "core/catalogue.h"
#include "core/console.h"
#include "core/open_log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/safe_files.h"
#include "platform/streams.h"

namespace qorva {

void SelfLogOpen(const SelfLogWriter& out, std::string_view name) {
  SelfLog& log = out.log;
  log.openFailed = false;
  // An empty name keeps the earlier binding, and with openFailed cleared the next line tries that
  // file again.
  if (name.empty()) return;
  // A "\" in the configured name is read as "/"; an existing file is found
  // whatever the case of its name.
  log.fileName = ResolveCaseInsensitive(SlashPath(name));
  // Bound even if the open below fails: later lines are then dropped, not queued, and the early
  // ones wait for an open that succeeds.
  log.bound = true;
  int error = 0;
  std::FILE* f = OpenAppendStream(log.fileName, &error);
  if (f == nullptr) {
    log.openFailed = true;
    out.console.WriteLine("[?] " + out.catalogue.Text(152) + ": " + log.fileName + ": " + OpenErrorReason(error));
    return;
  }
  // Every section starts with an empty line.
  WriteToStream(f, "\n");
  CloseStream(f);
  // What was said before the file was named comes first.
  std::vector<std::pair<int, std::string>> early;
  // The replay applies the level now in force and stamps the lines with the time of the replay.
  early.swap(log.early);
  for (const auto& [level, text] : early) SelfLogWrite(out, level, text);
}

void SelfLogFatal(const SelfLogWriter& out, std::string_view named, std::string_view text) {
  if (!out.log.bound && !named.empty()) SelfLogOpen(out, named);
  SelfLogWrite(out, 1, text);
}

void SelfLogWrite(const SelfLogWriter& out, int level, std::string_view text) {
  SelfLog& log = out.log;
  if (!log.bound) {
    // Debug lines are not held: they say nothing a sysop needs later.
    if (!log.openFailed && level <= 3 && log.early.size() < kHeldSelfLogLines)
      log.early.emplace_back(level, std::string(Cut(text, kMaxText)));
    return;
  }
  if (log.openFailed || log.level < level) return;
  std::FILE* f = log.held != nullptr ? log.held : log.bound ? OpenAppendStream(log.fileName) : nullptr;
  if (f == nullptr) {
    out.console.WriteLine("[?] " + out.catalogue.Text(153));
    return;
  }
  LocalDateTime now = out.platform.Now();
  std::string line = IntToText(now.day, 2) + "/" + IntToText(now.month, 2) + " " +
                     IntToText(now.hour, 2) + ":" + IntToText(now.minute, 2) + ":" +
                     IntToText(now.second, 2) + " ";
  // Cut before the conversion, so the limit counts code page 866 bytes and cannot split a UTF-8
  // sequence.
  const std::string cut = Cut(text, kMaxText);
  if (log.keepCp866) {
    line += cut;
  } else {
    if (!log.charsetReady) {
      log.utf8 = ConsoleCharset::ForCodeset("UTF-8");
      log.charsetReady = true;
    }
    log.utf8.Convert(cut, line);
  }
  line += "\n";
  bool written = WriteToStream(f, line);
  // Buffered output may fail only when flushed or closed, so both results count.
  if (f == log.held) {
    if (!FlushStream(f)) written = false;
  } else if (!CloseStream(f)) {
    written = false;
  }
  if (!written) out.console.WriteLine("[?] " + out.catalogue.Text(153));
}

SelfLogHold::SelfLogHold(const SelfLogWriter& out) : log_(out.log) {
  // A nested hold finds `held` set and leaves closing to the outer one.
  if (log_.held != nullptr || !log_.bound || log_.openFailed || log_.level <= 0) return;
  log_.held = OpenAppendStream(log_.fileName);
  holding_ = log_.held != nullptr;
}

SelfLogHold::~SelfLogHold() {
  if (!holding_) return;
  CloseStream(log_.held);
  log_.held = nullptr;
}

}  // namespace qorva
