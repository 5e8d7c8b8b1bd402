// Any bytes as a mailer log through the scan and all three recognizers.
#include "fuzz_target.h"
#include "logs/fuzz_harness.h"

QORVA_FUZZ_TARGET(qorva::test::ScanLogBytes)
