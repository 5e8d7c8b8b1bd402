// The download marks file QORVA.Dlc through a whole run that counts downloads.
#include "fuzz_target.h"
#include "core/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedDownloadMark)
