// Names for the cases of parameterised tests. A case prints itself through
// its PrintTo; these turn that text into a test name of letters, digits and
// underscores, so `ctest -R` and a dashboard can name every case and no
// name holds a quote, a line end or a raw byte dump.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// A label as a test name: letters and digits kept, each run of anything
// else one underscore (none at either end), a minus before a digit
// "minus"; "case" when nothing is left.
std::string test_name(std::string_view label);

// Bytes as a test name, each one told apart: letters and digits kept, the
// rest by name (Sp, Cr, Lf, Bs, Esc, Minus, Plus, Dot) or as X and its hex
// value, so "7\r", " 7\r" and "7 \r" get three names.
std::string bytes_name(std::string_view bytes);

// The name generator of a suite whose cases print themselves (PrintTo):
// the printed text made a test name.
struct PrintedName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return test_name(::testing::PrintToString(info.param));
  }
};

}  // namespace harness
