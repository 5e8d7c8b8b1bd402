// binkd's configuration with a tree of includes, read for the expected links.
#include "fuzz_target.h"
#include "config/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedBinkdConfigTree)
