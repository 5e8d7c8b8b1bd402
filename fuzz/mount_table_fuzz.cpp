// The mount table the drive letters are built from.
#include "fuzz_target.h"
#include "platform/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::FeedMountTable)
