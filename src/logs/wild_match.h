#pragma once
// The wildcard test moved to core; this name stays until its last includer
// names core/wild_match.h.
#include "core/wild_match.h"
