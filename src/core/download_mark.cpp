#include "core/download_mark.h"

#include "core/fatal.h"
#include "core/little_endian.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace qorva {

int32_t ReadDownloadMark(const std::string& path, int section) {
  FileHandle file;
  if (OpenInput(path, file) != 0) return 0;
  unsigned char bytes[4];
  std::size_t got = 0;
  const int err = file.ReadAt(4 * static_cast<int64_t>(section), bytes, sizeof bytes, got);
  file.Close();
  if (err != 0 || got != sizeof bytes) return 0;
  return static_cast<int32_t>(LoadLe32(bytes));
}

// The file keeps its fixed name in the home directory: it is opened
// without following a link and must be a regular file; a missing one is
// created exclusively.
void StoreDownloadMark(Diagnostics& diagnostics, const std::string& homeDirectory, int section, int32_t mark) {
  const std::string path = ResolveCaseInsensitive(homeDirectory + "QORVA.Dlc");
  FileHandle file;
  int err = OpenExistingForWrite(path, false, file);
  if (err == kDosFileNotFound) err = CreateExclusive(path, 0644, file);
  // A new file, or one whose making failed part-way, is filled up with
  // zero records first: the file always holds all of them.
  FileStatus status;
  if (err == 0) err = file.Status(status);
  if (err == 0 && status.size < 4 * kDownloadMarkRecords) {
    const std::string zeros(static_cast<std::size_t>(4 * kDownloadMarkRecords - status.size), '\0');
    err = file.WriteAt(status.size, zeros.data(), zeros.size());
  }
  uint8_t bytes[4];
  StoreLe32(bytes, static_cast<uint32_t>(mark));
  if (err == 0) err = file.WriteAt(4 * static_cast<int64_t>(section), bytes, sizeof bytes);
  if (file.Close() != 0 && err == 0) err = kDosAccessDenied;
  if (err != 0) EndOnIoFailure(diagnostics, path, err);
}

}  // namespace qorva
