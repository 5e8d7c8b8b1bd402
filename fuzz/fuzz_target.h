#pragma once
// The libFuzzer entry point of a target: hands each input, as bytes, to the
// harness that the replay tests call as well.
#include <cstddef>
#include <cstdint>
#include <string>

#define QORVA_FUZZ_TARGET(harness)                                           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    harness(std::string(reinterpret_cast<const char*>(data), size));        \
    return 0;                                                                \
  }
