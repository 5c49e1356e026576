// Numbers as the screens show them: a leading blank in the place of a plus
// sign, so that figures of either sign line up ("Won 250 Minutes.", " 120",
// "-3"). Every screen and result line that shows a figure uses this one form.
#pragma once

#include <string>

// Decimal text with one leading blank when n is 0 or more, a minus sign
// otherwise.
inline std::string number_text(int n) {
  return n >= 0 ? " " + std::to_string(n) : std::to_string(n);
}
