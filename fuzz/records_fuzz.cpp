// Work-file records of any content through all eight reports.
#include "fuzz_target.h"
#include "reports/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedStoredRecords)
