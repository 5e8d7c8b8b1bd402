#pragma once
// The platform's FileStatus from the system's stat record.
#include <sys/stat.h>

#include "platform/file_handle.h"

namespace qorva {

FileStatus StatusFromStat(const struct stat& st);

}  // namespace qorva
