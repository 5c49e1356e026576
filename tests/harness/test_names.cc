/*
 * Builds GoogleTest case names: one function folds a label's punctuation into underscores, the
 * other spells out bytes, and both replace an empty result, which GoogleTest would reject.
 */
#include "tests/harness/test_names.h"

#include <cctype>
#include <cstdio>

namespace {

bool is_alnum(char c) {
  // Passing a negative char other than EOF to isalnum is undefined, hence the cast.
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

namespace harness {

std::string test_name(std::string_view label) {
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '-' && i + 1 < label.size() && is_digit(label[i + 1])) {
      if (!name.empty()) name += '_';
      name += "minus";
      // The separator is already written, so "a -5" gives "a_minus5".
      gap = false;
      continue;
    }
    if (!is_alnum(c)) {
      gap = true;
      continue;
    }
    // The underscore waits for the next kept character, so "a, b!" ends as "a_b".
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "case" : name;
}

std::string bytes_name(std::string_view bytes) {
  struct Spelled {
    char byte;
    const char* name;
  };
  constexpr Spelled SPELLED[] = {{' ', "Sp"},     {'\r', "Cr"},   {'\n', "Lf"},  {'\b', "Bs"},
                                 {'\x1b', "Esc"}, {'-', "Minus"}, {'+', "Plus"}, {'.', "Dot"}};
  std::string name;
  for (const char c : bytes) {
    if (is_alnum(c)) {
      name += c;
      continue;
    }
    const char* spelled = nullptr;
    for (const Spelled& s : SPELLED)
      if (s.byte == c) spelled = s.name;
    if (spelled != nullptr) {
      name += spelled;
      continue;
    }
    // Holds X, two digits and the null; the cast stops sign extension, so byte 0xE9 gives "XE9".
    char hex[4];
    std::snprintf(hex, sizeof hex, "X%02X", static_cast<unsigned char>(c));
    name += hex;
  }
  return name.empty() ? "Empty" : name;
}

}  // namespace harness
