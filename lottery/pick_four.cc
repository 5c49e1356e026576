// The pick-four rules. Numbers are handled as their four digit characters,
// as the caller types and reads them.
#include "lottery/pick_four.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "data/game_state.h"
#include "platform/env.h"
#include "platform/random.h"

namespace {

// A ticket sale feeds the jackpot first; the draw then uses up any tip, and the matches counted
// against the pick decide the win that is ranked in the Great Orb. Jackpot, tip and wins live in
// the shared game state, so calls change it directly.
constexpr int PICK_DIGITS = 4;

std::string four_digits(int value) {
  char text[8];
  // The remainder drops the 10000 offset and the padding restores leading zeros: 10042 gives
  // "0042".
  std::snprintf(text, sizeof text, "%04d", value % 10000);
  return text;
}

}  // namespace

bool is_valid_pick(std::string_view pick) {
  if (pick.size() != PICK_DIGITS) return false;
  for (char c : pick)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string draw_lottery_number() {
  const int d = static_cast<int>(std::floor(random_fraction() * 10000)) + 10000;
  std::string drawn = four_digits(d);
  const int tip = item_flag(ITEM_LOTTO_TIP);
  if (tip != 0) {
    if (tip < 1000) {
      // The tips given are 1 to 9; any other small value gives its last digit.
      drawn[0] = static_cast<char>('0' + (tip % 10 + 10) % 10);
    } else {
      drawn = four_digits(tip);
      // Swaps only move digits, so all four of the tip's digits stay in the number.
      for (int j = 0; j < PICK_DIGITS; ++j)
        std::swap(drawn[static_cast<std::size_t>(j)], drawn[static_cast<std::size_t>(roll(4))]);
    }
    item_flag(ITEM_LOTTO_TIP) = 0;
  }
  return drawn;
}

int count_matches(std::string_view drawn, std::string_view pick) {
  int matches = 0;
  // Position counts: 1234 against 1243 gives 2.
  for (std::size_t i = 0; i < PICK_DIGITS && i < drawn.size() && i < pick.size(); ++i)
    if (drawn[i] == pick[i]) ++matches;
  return matches;
}

void feed_jackpot(int ticket_cost) {
  int16_t& jackpot = config_value(CV_CURRENT_JACKPOT);
  // One sale may overshoot: 9998 plus 5 gives 10003, and the next sale sets 9999.
  if (jackpot < JACKPOT_FEED_LIMIT)
    add_to_counter(jackpot, ticket_cost);
  else
    jackpot = JACKPOT_FEED_LIMIT;
}

void record_great_orb_win(int winner, int minutes) {
  // A zero win would otherwise displace a row holding 0 minutes.
  if (minutes <= 0) return;
  auto& wins = game.great_orb.wins;
  for (std::size_t row = 1; row <= wins.size(); ++row) {
    // An equal win goes above the older one.
    if (wins(row).minutes > minutes) continue;
    // Copying from the bottom up reads each row before it is overwritten.
    for (std::size_t below = wins.size(); below > row; --below) wins(below) = wins(below - 1);
    wins(row).winner = static_cast<int16_t>(winner);
    wins(row).date.set(env().clock->system_date());
    wins(row).minutes = static_cast<int16_t>(minutes);
    return;
  }
}
