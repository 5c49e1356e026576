// The Sandman's visit. His gear lives in ItemFlags for this door run only;
// his tip waits there for the next lottery draw; relief and minutes go into
// the caller's record and time. Every figure he changes on the screen is
// redrawn before his message appears.
#include "crime/sandman.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/game_state.h"
#include "platform/env.h"
#include "platform/random.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int ROLLS = 4;

bool free_to_rob() {
  const UserSlot& caller = user_slot(1);
  return caller.robberies_today < config_value(CV_MAX_ROBBERY_ATTEMPTS) && caller.paroled == 0 &&
         caller.wounded == 0;
}

void redraw_field(int field) {
  send_text(ansi_colour(6, 1));
  show_field(field);
}

std::string lotto_tip() {
  if (roll(3) == 0) {
    item_flag(ITEM_LOTTO_TIP) = static_cast<int16_t>(10000 + roll(10000));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", item_flag(ITEM_LOTTO_TIP) % 10000);
    return "and says, 'The next lotto match contains the numbers " + std::string(digits) + "'.";
  }
  item_flag(ITEM_LOTTO_TIP) = static_cast<int16_t>(roll(9) + 1);
  return "and says, 'The first number of the next lotto match is" +
         number_text(item_flag(ITEM_LOTTO_TIP)) + "'.";
}

// Gear for a caller free to rob, when he does not hold it yet.
std::string give_gear(int item, const char* text) {
  if (item_flag(item) != 0) return "";
  item_flag(item) = 1;
  return text;
}

std::string pain_killer() {
  UserSlot& caller = user_slot(1);
  if (caller.wounded != 1) return "";
  caller.wounded = 0;
  redraw_field(FIELD_CURRENT_STATUS);
  return "and gives you a Pain Killer.";
}

std::string extra_crime() {
  UserSlot& caller = user_slot(1);
  if (caller.robberies_today <= 0) return "";
  --caller.robberies_today;
  redraw_field(FIELD_CRIMES_REMAINING);
  return "and gives you an Extra Crime.";
}

std::string bribe() {
  UserSlot& caller = user_slot(1);
  if (caller.paroled != 1) return "";
  caller.paroled = 0;
  redraw_field(FIELD_CURRENT_STATUS);
  return "and bribes your parole officer.";
}

std::string steal_minute() {
  game.run.time_budget -= 60;
  if (game.run.time_budget < 0) game.run.time_budget = 0;
  ++game.run.tally.sandman_taken;
  return "and steals a minute from you.";
}

// The gift of one roll r (0-10), or "" when its condition does not hold.
std::string gift_of_roll(int r, bool free) {
  switch (r) {
    case 0:
    case 10:
      return item_flag(ITEM_LOTTO_TIP) == 0 ? lotto_tip() : "";
    case 1:
    case 2:
      return free ? give_gear(ITEM_KEVLAR_VEST, "and gives you a Kevlar Vest.") : pain_killer();
    case 3:
      return free ? give_gear(ITEM_IRON_GAUNTLETS, "and gives you Iron Gauntlets.") : pain_killer();
    case 4:
      return free ? give_gear(ITEM_MINE_SWEEPER, "and gives you a Mine Sweeper.") : extra_crime();
    case 5:
      return free ? give_gear(ITEM_LICENSE_TO_KILL, "and gives you a License To Kill.") : bribe();
    case 6:
      return free ? give_gear(ITEM_CAMOUFLAGE_CLOTHING, "and gives you Camouflage Clothing.")
                  : bribe();
    default:
      return steal_minute();
  }
}

// Keys neither end this wait nor are taken; they stay for the next prompt.
void wait_ignoring_keys(double seconds) {
  Clock& clock = *env().clock;
  const double deadline = clock.monotonic_seconds() + seconds;
  while (clock.monotonic_seconds() < deadline && !wait_should_end_now())
    env().waits->sleep_until(deadline);
}

}  // namespace

void sandman_visit() {
  // A roll that gives nothing changes nothing, so this holds for every roll.
  const bool free = free_to_rob();
  std::string gift;
  for (int attempt = 1; attempt <= ROLLS && gift.empty(); ++attempt)
    gift = gift_of_roll(roll(11), free);
  if (gift.empty()) {
    game.run.time_budget += 60;
    game.run.seconds_granted += 60;
    ++game.run.tally.sandman_given;
    gift = "and gives you an extra minute.";
  }
  show_status_line(ansi_colour(5, 1) + "Sandman appears " + gift, 0);
  wait_ignoring_keys(SANDMAN_MESSAGE_SECONDS);
}

void sandman_check(double& last_check) {
  const double now = env().clock->monotonic_seconds();
  if (now - last_check > config_value(CV_SANDMAN_PERIOD)) {
    last_check = now;
    if (roll(100) < config_value(CV_SANDMAN_CHANCE)) sandman_visit();
  }
}
