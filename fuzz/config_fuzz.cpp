// The configuration text through the compiler and every section's evaluation.
#include "fuzz_target.h"
#include "config/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedConfigText)
