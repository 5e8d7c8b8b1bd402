// Templates and a log through a whole run with all eight reports.
#include "fuzz_target.h"
#include "reports/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedTemplateAndLog)
