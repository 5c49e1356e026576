// The target registry and the two behaviours of a failed check: an abort the
// fuzzer records as a crash, or an exception the corpus replay reports.
#include "tests/fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

std::vector<FuzzTarget>& fuzz_targets() {
  static std::vector<FuzzTarget> targets;
  return targets;
}

FuzzTargetRegistration::FuzzTargetRegistration(const char* name, FuzzEntry entry) {
  fuzz_targets().push_back({name, entry});
}

void fuzz_check(bool condition, const std::string& what) {
  if (condition) return;
#ifdef ZELMOR_LIBFUZZER
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
#else
  throw FuzzCheckFailed{what};
#endif
}
