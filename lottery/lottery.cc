// The lottery command. The ticket is paid before the pick is asked for, so a
// caller who hangs up at the question has paid for a ticket that was never
// drawn, and the state is saved that way: the jackpot holds his minutes.
#include "lottery/lottery.h"

#include <string>

#include "data/game_state.h"
#include "lottery/pick_four.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

std::string bright(int colour) {
  return ansi_colour(colour, 1);
}

// The balance, and the given lottery figures while the lottery panel shows.
void redraw_figures(int lottery_field) {
  send_text(bright(CYAN));
  show_field(FIELD_ACCOUNT_BALANCE);
  if (game.screen.lower_panel != LOTTERY_INFORMATION) return;
  send_text(bright(YELLOW));
  show_field(lottery_field);
  show_field(FIELD_CURRENT_JACKPOT);
}

// There is no way back: the ticket is already paid.
std::string ask_for_pick() {
  for (;;) {
    show_status_line(bright(CYAN) + "Enter Your 4 Digit Number -> ", 0);
    send_text(bright(WHITE));
    const std::string pick = read_line(4, 4);
    if (is_valid_pick(pick)) return pick;
    show_status_line(bright(RED) + "That Is Not a Valid Pick, Try Again...", 2);
  }
}

}  // namespace

void buy_lottery_ticket() {
  UserSlot& caller = user_slot(1);
  const int cost = config_value(CV_LOTTO_TICKET_COST);
  if (caller.balance < cost) {
    show_status_line(bright(RED) + "You Do Not Have Enough In Your Account!", 0);
    pause_for_key(3);
    return;
  }
  caller.balance = static_cast<int16_t>(caller.balance - cost);
  game.run.minutes_paid_to_jackpot += cost;
  game.run.tally.tickets += cost;
  add_to_counter(config_value(CV_TICKETS_SOLD_TODAY), 1);
  feed_jackpot(cost);
  redraw_figures(FIELD_TICKETS_SOLD_TODAY);

  const std::string pick = ask_for_pick();
  const std::string drawn = draw_lottery_number();
  const int matches = count_matches(drawn, pick);

  int16_t& jackpot = config_value(CV_CURRENT_JACKPOT);
  std::string result = bright(YELLOW) + "My Number: " + drawn + "  Your Number: " + pick +
                       "  You Matched" + number_text(matches) + ". You ";
  int won = 0;
  if (matches == 0) {
    result += bright(RED) + "Lose.";
  } else {
    won = matches < 4 ? config_value(CV_LOTTO_MATCH_1_PAYOFF - 1 + matches) : jackpot;
    // The cap cuts only what reaches the balance; the Great Orb below
    // records the whole win, the sysop's log what was credited.
    const int credited = credit_balance(caller, won);
    game.run.minutes_won_from_jackpot += credited;
    game.run.tally.won += credited;
    if (matches < 4)
      add_to_counter(jackpot, -won);  // may go below 0; the floor lifts it
    else
      jackpot = 0;
    add_to_counter(config_value(CV_PAYOUTS_TODAY), 1);
    result += bright(WHITE) + "Win" + number_text(won) + (matches < 4 ? " Min!" : " min-JACKPOT!");
  }
  lift_jackpot_to_minimum();
  if (won > 0) record_great_orb_win(caller.record_number, won);

  show_status_line(result, 0);
  redraw_figures(FIELD_PAYOUTS_TODAY);
  pause_for_key(3);
}
