// Records of any content stored in an archive and exported as CSV and JSON.
#include "fuzz_target.h"
#include "archive/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedExportRecords)
