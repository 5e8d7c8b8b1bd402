#pragma once
// The file-name wildcard test of DOS names (name.ext), as `ignorefiles`
// and the filelist report apply it.
#include <string_view>

namespace qorva {

// "*" and "?" in a name.ext pattern; a pattern without "." gets one, one
// ending in "." gets a blank. Case matters. An empty name matches.
bool WildMatch(std::string_view pattern, std::string_view name);

}  // namespace qorva
