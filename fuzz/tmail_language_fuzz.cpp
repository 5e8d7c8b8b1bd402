// T-Mail's language file, then the fixture logs recognized with its texts.
#include "fuzz_target.h"
#include "logs/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedTmailLanguage)
