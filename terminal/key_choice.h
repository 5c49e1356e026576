// The one-key questions ("[S/R]", "[Y/N]"): keys are read until one of the
// offered letters comes, and every other key is ignored without a word.
#pragma once

#include <optional>
#include <string_view>

// Reads keys with get_key until the first character of one, upper-cased, is
// one of `letters` (given in upper case), and returns that letter. Returns
// nothing when the caller's time ran out during the wait.
std::optional<char> get_choice(std::string_view letters);
