// libFuzzer target: arbitrary bytes as a mailer log through the scan and
// all three recognizers. Built by fuzz/run.sh.
#include <cstddef>
#include <cstdint>
#include <string>

#include "logs/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qorva::test::ScanLogBytes(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
