// The local text screen is 80 columns wide.
#include "screens/local_screen.h"

#include "platform/env.h"

namespace {
constexpr int SCREEN_WIDTH = 80;
}

void print_centred(std::string_view text, int row, int attribute) {
  const int length = static_cast<int>(text.size());
  // An odd remainder puts the spare blank on the right: 13 characters give (80 - 13) / 2 = 33, so
  // the text starts at 1-based column 34.
  const int column0 = length > SCREEN_WIDTH ? 0 : (SCREEN_WIDTH - length) / 2;
  print_at(text, row, column0 + 1, attribute);
}

void print_at(std::string_view text, int row, int column, int attribute) {
  env().console->put_text(row, column, text, attribute);
}
