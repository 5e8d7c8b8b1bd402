// A binkd configuration and a log through the failure-reason and silent-links reports.
#include "fuzz_target.h"
#include "reports/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedFailuresAndSilentLinks)
