// Rotated-member names and a gzip stream through a whole run over the family.
#include "fuzz_target.h"
#include "logs/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedRotatedFamily)
