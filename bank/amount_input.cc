// Reading an amount. read_line accepts any character, so the check of what
// was typed lives here, once, for deposit, withdrawal and transfer alike.
#include "bank/amount_input.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

// Digits of the number without its sign; 0 has one.
int digit_count(int number) {
  return static_cast<int>(std::to_string(std::abs(number)).size());
}

// The value of a text that is an integer written in decimal without blanks,
// plus sign or leading zeros ("0", "7", "-12"); nothing for any other text.
std::optional<int> plain_decimal_value(std::string_view text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // Nine digits always fit in an int; an amount field is never that wide.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  if (negative && digits == "0") return std::nullopt;  // "-0" is not how 0 is written
  const int value = std::stoi(std::string(digits));
  return negative ? -value : value;
}

}  // namespace

std::optional<int> ask_amount(std::string_view verb, int maximum) {
  show_status_line(ansi_colour(6, 1) + std::string(verb) + " How Much [" + std::to_string(maximum) +
                       " minutes max]? ",
                   0);
  send_text(ansi_colour(7, 1));
  const std::optional<int> amount = plain_decimal_value(read_line(digit_count(maximum), 1));
  // A negative amount would move minutes the other way round, past the
  // daily allowance and the balance cap.
  if (!amount || *amount < 0 || *amount > maximum) return std::nullopt;
  return amount;
}
