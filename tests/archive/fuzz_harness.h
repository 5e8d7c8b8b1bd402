#pragma once
// Outside input of the archive: a database file of any content opened as
// the archive, read, exported and imported into, and records of any
// content stored and exported. Shared by the fuzz targets and the tests
// that replay what they found.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "archive/archive.h"
#include "archive/archive_export.h"
#include "core/fuzz_harness.h"
#include "support/fuzz_support.h"

namespace qorva::test {

// Every kind of export in both forms. A CSV file holds no control
// character but the CR LF that ends its rows, and the JSON reads back.
inline void ExportEverything(Archive& archive) {
  for (ExportWhat what : {ExportWhat::kSessions, ExportWhat::kFiles, ExportWhat::kNodes}) {
    std::ostringstream csv, json;
    ExportArchive(archive, ExportFormat::kCsv, what, ExportPeriod{}, csv);
    ExportArchive(archive, ExportFormat::kJson, what, ExportPeriod{}, json);
    const std::string text = csv.str();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool rowEnd = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      const bool afterRowEnd = c == '\n' && i > 0 && text[i - 1] == '\r';
      if ((c < 0x20 || c == 0x7F) && !rowEnd && !afterRowEnd) std::abort();
    }
    if (nlohmann::json::parse(json.str(), nullptr, false).is_discarded()) std::abort();
  }
}

// Any bytes as the archive file: opened (or refused), read and exported;
// then a whole run imports the fixture logs into it.
inline void FeedArchiveFile(std::string_view bytes) {
  FuzzRun run;
  const std::string path = run.Write("archive.db", bytes);
  {
    Archive archive;
    if (archive.Open(path, false)) {
      archive.SessionCount();
      int32_t from = 0, to = 0;
      archive.Coverage(from, to);
      archive.ForEachLink([](const FtnAddress&, int32_t, int32_t) {});
      ExportEverything(archive);
    }
  }
  InstallFuzzStation(run, "statistics failures,html\nlog " + run.home.str() + "mailer.log\narchive " + path + "\n");
  RunQorva(run.ctx);
}

// Takes the next `size` bytes of the input as a little-endian number (what
// is left when fewer remain).
inline int64_t TakeNumber(std::string_view& in, std::size_t size) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < size && !in.empty(); ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(in[0])) << (8 * i);
    in.remove_prefix(1);
  }
  return static_cast<int64_t>(value);
}

inline std::string TakeText(std::string_view& in) {
  const std::size_t length = std::min<std::size_t>(static_cast<uint8_t>(TakeNumber(in, 1)) % 40, in.size());
  std::string text(in.substr(0, length));
  in.remove_prefix(length);
  return text;
}

// Records of any content: each stretch of the input gives a session and a
// file record (addresses, times and figures of any value, texts of any
// bytes), stored in a new archive and exported.
inline void FeedExportRecords(std::string_view input) {
  FuzzRun run;
  Archive archive;
  if (!archive.Open(run.home.str() + "archive.db", true) || !archive.Begin()) std::abort();
  for (int n = 0; !input.empty() && n < 200; ++n) {
    SessionRecord r;
    r.remote = {static_cast<int32_t>(TakeNumber(input, 2)), static_cast<int32_t>(TakeNumber(input, 2)),
                static_cast<int32_t>(TakeNumber(input, 2)), static_cast<int32_t>(TakeNumber(input, 2))};
    r.received = TakeNumber(input, 8);
    r.sent = TakeNumber(input, 8);
    r.online = static_cast<int32_t>(TakeNumber(input, 4));
    r.startTime = static_cast<int32_t>(TakeNumber(input, 4));
    r.endTime = static_cast<int32_t>(TakeNumber(input, 4));
    r.flags = static_cast<uint16_t>(TakeNumber(input, 2));
    const int64_t reason = TakeNumber(input, 1) % (kFailureReasonCount + 1);
    r.failureReason = static_cast<FailureReason>(reason);
    r.sysop = TakeText(input);
    r.mailer = TakeText(input);
    r.failureText = TakeText(input);
    archive.AddSession(0, r);
    ArchivedFile f;
    f.remote = r.remote;
    f.sessionStart = r.startTime;
    f.sessionEnd = r.endTime;
    f.file.name = TakeText(input);
    f.file.size = TakeNumber(input, 8);
    f.file.bytes = TakeNumber(input, 8);
    f.file.inbound = static_cast<uint8_t>(TakeNumber(input, 1));
    archive.AddFile(0, f);
  }
  if (!archive.Commit()) std::abort();
  ExportEverything(archive);
}

}  // namespace qorva::test
