// The language file; one that is accepted runs a whole station.
#include "fuzz_target.h"
#include "core/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedLanguageFile)
