// A log through a whole run that draws the station's HTML page.
#include "fuzz_target.h"
#include "reports/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedHtmlPage)
