// Hiring and releasing time cops, buying booby traps. Each shows one result
// on the prompt line and leaves it there for two seconds or until a key.
#include "bank/protection.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "bank/bank_messages.h"
#include "data/caller_booking.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/input.h"

namespace {

constexpr const char* NOT_ENOUGH = "You Do Not Have Enough In Your Account!";

// Buys one unit of `count`: the limit is tested before the money, so a
// caller at the maximum hears so even without funds.
void buy_one(int16_t& count, int limit_index, int cost_index, const char* at_limit,
             std::initializer_list<int> fields) {
  UserSlot& caller = user_slot(1);
  const char* refusal = nullptr;
  const bool bought = book_move([&] {
    if (count >= config_value(limit_index))
      refusal = at_limit;
    else if (caller.balance < config_value(cost_index))
      refusal = NOT_ENOUGH;
    if (refusal != nullptr) return false;
    caller.balance = static_cast<int16_t>(caller.balance - config_value(cost_index));
    game.run.tally.bought += config_value(cost_index);
    count = static_cast<int16_t>(count + 1);
    return true;
  });
  if (bought) {
    show_done(0);
    redraw_fields(fields);
  } else {
    show_refusal(refusal, 0);
  }
  pause_for_key(2);
}

}  // namespace

void hire_time_cop() {
  buy_one(user_slot(1).time_cops, CV_MAX_TIME_COPS, CV_TIME_COP_COST,
          "You Already Have the Maximum Time Cops Allowed!",
          {FIELD_ACCOUNT_BALANCE, FIELD_TIME_COPS, FIELD_DAILY_COP_FEE});
}

void terminate_time_cop() {
  UserSlot& caller = user_slot(1);
  // A robbery on another node may have taken his last cop meanwhile.
  const bool released = book_move([&] {
    if (caller.time_cops <= 0) return false;
    // A cop resells for no more than he costs to hire now, so hiring and
    // releasing in turn cannot print minutes. The part of the credit above
    // the cap is lost.
    const int resold = credit_balance(
        caller, std::min(config_value(CV_TIME_COP_RESALE_VALUE), config_value(CV_TIME_COP_COST)));
    game.run.seconds_granted += 60 * resold;
    game.run.tally.sold += resold;
    caller.time_cops = static_cast<int16_t>(caller.time_cops - 1);
    return true;
  });
  if (!released) {
    show_refusal("You Don't Have Any!", 0);
  } else {
    show_done(0);
    redraw_fields({FIELD_ACCOUNT_BALANCE, FIELD_TIME_COPS, FIELD_DAILY_COP_FEE});
  }
  pause_for_key(2);
}

void buy_booby_trap() {
  buy_one(user_slot(1).booby_traps, CV_MAX_BOOBY_TRAPS, CV_BOOBY_TRAP_COST,
          "You Already Have the Maximum Booby Traps Allowed!",
          {FIELD_ACCOUNT_BALANCE, FIELD_BOOBY_TRAPS});
}
