// Command-line arguments, checked and applied to a configuration.
#include "fuzz_target.h"
#include "core/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedCommandLine)
