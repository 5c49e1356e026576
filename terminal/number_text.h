// Numbers as the screens show them: a leading blank in the place of a plus
// sign, so that figures of either sign line up ("Won 250 Minutes.", " 120",
// "-3"). Every screen and result line that shows a figure uses this one form.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

// Appends the decimal text with one leading blank when n is 0 or more, a
// minus sign otherwise; no heap string of its own, for text built in bulk.
inline void append_number_text(std::string& out, int n) {
  char digits[16] = {' '};
  const char* end = std::to_chars(digits + (n >= 0 ? 1 : 0), digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The same text on its own.
inline std::string number_text(int n) {
  std::string text;
  append_number_text(text, n);
  return text;
}
