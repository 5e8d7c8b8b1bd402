// Period texts, addresses and address mask lists.
#include "fuzz_target.h"
#include "config/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedPeriodAndMasks)
