// libFuzzer's entry point for a program built from exactly one target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_targets().front().entry(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
