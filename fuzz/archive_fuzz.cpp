// Any bytes as the archive file: opened or refused, read, exported and imported into.
#include "fuzz_target.h"
#include "archive/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedArchiveFile)
