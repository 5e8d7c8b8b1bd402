// An archive file may be damaged, crafted or another program's database,
// and the records it holds may have any value: it is refused or read,
// exported and imported into without a crash, and its export is safe to
// open. Inputs the fuzz targets (fuzz/run.sh) once failed on, and a few
// that show their shape, are kept in tests/fixtures/fuzz/<target>/ and
// replayed here.
#include <gtest/gtest.h>

#include <string>

#include "archive/fuzz_harness.h"
#include "support/fuzz_replay.h"

namespace qorva::test {
namespace {

TEST(BadArchiveInput, AnyArchiveFileIsRefusedOrReadAndExported) {
  FeedArchiveFile("");
  FeedArchiveFile(std::string("SQLite format 3\0", 16) + std::string(1000, '\xFF'));
  ReplayKeptInputs("archive", [](const std::string& bytes) { FeedArchiveFile(bytes); });
}

TEST(BadArchiveInput, RecordsOfAnyValueAreExportedSafely) {
  ReplayKeptInputs("export", [](const std::string& bytes) { FeedExportRecords(bytes); });
}

}  // namespace
}  // namespace qorva::test
