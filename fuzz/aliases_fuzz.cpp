// The aliases file, loaded and every name used.
#include "fuzz_target.h"
#include "config/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedAliasesFile)
