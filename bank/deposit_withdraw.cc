// Deposit and withdrawal. Balances are 16-bit in the account file; the sums
// are made in int and stored back, and minutes become seconds in 32 bits.
#include "bank/deposit_withdraw.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "bank/amount_input.h"
#include "bank/bank_messages.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/time_return.h"

void deposit_time() {
  if (!bbs_takes_time_back()) return show_no_time_return(2);
  UserSlot& caller = user_slot(1);
  const int cap = config_value(CV_MAX_ACCOUNT_BALANCE);
  int maximum = std::max(0, seconds_left() / 60);
  maximum = std::min<int32_t>(maximum, minutes_the_bbs_can_take());
  // Negative when the sysop lowered the cap below the balance: then every
  // amount is refused.
  if (caller.balance + maximum > cap) maximum = cap - caller.balance;

  const std::optional<int> amount = ask_amount("Deposit", maximum);
  if (!amount) {
    show_refusal("You Can't Deposit That Amount!", 0);
  } else {
    caller.balance = static_cast<int16_t>(caller.balance + *amount);
    game.run.time_budget = std::max<int32_t>(0, game.run.time_budget - int32_t{*amount} * 60);
    game.run.minutes_deposited += *amount;
    game.run.tally.deposited += *amount;
    show_done(0);
    redraw_fields({FIELD_ACCOUNT_BALANCE});
  }
  pause_for_key(2);
}

void withdraw_time() {
  if (!bbs_takes_time_back()) return show_no_time_return(2);
  UserSlot& caller = user_slot(1);
  // Negative when the caller's tier now allows less than he already took.
  int maximum = max_daily_withdrawal() - caller.withdrawn_today;
  if (caller.balance < maximum) maximum = caller.balance;

  const std::optional<int> amount = ask_amount("Withdraw", maximum);
  if (!amount) {
    show_refusal("You Can't Withdraw That Amount!", 0);
  } else {
    caller.balance = static_cast<int16_t>(caller.balance - *amount);
    caller.withdrawn_today = static_cast<int16_t>(caller.withdrawn_today + *amount);
    game.run.time_budget += int32_t{*amount} * 60;
    game.run.minutes_withdrawn += *amount;
    game.run.tally.withdrawn += *amount;
    show_done(0);
    redraw_fields({FIELD_ACCOUNT_BALANCE, FIELD_WITHDRAWN_TODAY});
  }
  pause_for_key(2);
}
