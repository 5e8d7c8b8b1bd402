// QORVA.bin compiled from a configuration, damaged, then read back.
#include "fuzz_target.h"
#include "config/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedDamagedCompiledConfig)
