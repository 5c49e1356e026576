// The shape of a fuzz target. Each parser of outside input has one target: a
// function that takes any bytes, runs them through the program's own code on
// the in-process fakes and checks what must hold for every input (a round
// trip, a filter's output alphabet, files left whole), not only that nothing
// crashed. The same function serves two drivers: libFuzzer (fuzz_main.cc,
// one program per target, built with clang by scripts/fuzz.sh) and the
// corpus replay of the ordinary test run (corpus_replay_test.cc), which
// feeds it every file of tests/fuzz/corpus/<target>/.
//
//   ZELMOR_FUZZ_TARGET(key_decoder) {
//     ... `input` is a std::string_view of the bytes ...
//     fuzz_check(condition, "what must hold");
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

using FuzzEntry = void (*)(std::string_view input);

struct FuzzTarget {
  std::string name;
  FuzzEntry entry;
};

// Every target linked into this program, in no particular order.
std::vector<FuzzTarget>& fuzz_targets();

struct FuzzTargetRegistration {
  FuzzTargetRegistration(const char* name, FuzzEntry entry);
};

#define ZELMOR_FUZZ_TARGET(target)                                                              \
  static void target##_fuzz_entry(std::string_view input);                                      \
  static const FuzzTargetRegistration target##_fuzz_registration(#target, target##_fuzz_entry); \
  static void target##_fuzz_entry(std::string_view input)

// A property of the target that failed. The replay catches it and names the
// corpus file; under libFuzzer the message is printed and the program aborts,
// so the fuzzer saves the input.
struct FuzzCheckFailed {
  std::string what;
};

void fuzz_check(bool condition, const std::string& what);
