// The first stage of a robbery: who may rob, whom, and the fee. Until the fee
// is taken the attempt can be called off without a trace; from then on the
// fight and its settlement always follow.
#include <optional>
#include <string>

#include "crime/jail.h"
#include "crime/robbery.h"
#include "data/account_file.h"
#include "data/game_state.h"
#include "platform/random.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/key_choice.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

// The first refusal that holds, in the order they are tested, or nothing.
std::optional<std::string> refusal() {
  const UserSlot& caller = user_slot(1);
  if (caller.wounded == 1)
    return "You Will Have To Wait Until Tomarrow When Your Wounds Have Healed.";
  if (caller.paroled == 1) return "You Can't, You Are On Probation Until Tomarrow.";
  if (caller.balance < config_value(CV_ROBBERY_ATTEMPT_COST))
    return "You Do Not Have Enough In Your Account. Deposit Some Time.";
  if (caller.robberies_today >= config_value(CV_MAX_ROBBERY_ATTEMPTS))
    return "You Can't Rob Any More Today. You Will Have To Wait Until Tomarrow.";
  if (config_value(CV_ACCOUNT_COUNT) < 2) return "There Is Nobody To Rob Yet...Try Again Later.";
  return std::nullopt;
}

// A victim by the start of his name, confirmed by the caller. False when
// nothing fitting matched, the caller said no, or his time ran out.
bool choose_named_victim() {
  show_bright(2, "Rob Who [Full or Partial Name]? ", 0);
  send_text(ansi_colour(7, 1));
  const std::string name = read_line(NAME_WIDTH, 3);

  UserSlot& victim = user_slot(2);
  victim.record_number = 0;
  account_find_by_prefix(2, name);
  // Only the first match is offered, even when it is the caller's own.
  if (victim.record_number == 0 || victim.record_number == user_slot(1).record_number) {
    show_bright(2, "No Match Found, Aborting Crime.", 2);
    return false;
  }

  show_bright(2, "Do You Mean " + victim.name.trimmed() + " [Y/N]? ", 0);
  const std::optional<char> answer = get_choice("YN");
  if (!answer) return false;
  if (*answer == 'N') {
    show_bright(2, "Aborting Crime.", 2);
    return false;
  }
  return true;
}

// Any account but the caller's own, unseen and unconfirmed. False when his
// record could not be read: a robbery of a record not seen would store
// whatever the slot held over the victim's account.
bool choose_random_victim() {
  int n = 0;
  do {
    n = roll(config_value(CV_ACCOUNT_COUNT)) + 1;
  } while (n == user_slot(1).record_number);
  user_slot(2).record_number = static_cast<int16_t>(n);
  if (account_read(2)) return true;
  show_bright(2, "Aborting Crime.", 2);
  return false;
}

}  // namespace

void rob_somebody() {
  if (const std::optional<std::string> text = refusal()) {
    show_bright(1, *text, 3);
    return;
  }

  show_bright(2, "Rob Specific Or Random User [S/R]? ", 0);
  const std::optional<char> kind = get_choice("SR");
  if (!kind) return;
  if (*kind == 'S') {
    if (!choose_named_victim()) return;
  } else if (!choose_random_victim()) {
    return;
  }

  // The fee feeds the jackpot; from here on the attempt counts.
  UserSlot& caller = user_slot(1);
  const int fee = config_value(CV_ROBBERY_ATTEMPT_COST);
  caller.balance = static_cast<int16_t>(caller.balance - fee);
  game.run.minutes_paid_to_jackpot += fee;
  add_to_counter(config_value(CV_CURRENT_JACKPOT), fee);
  game.run.tally.robbery_fees += fee;
  send_text(ansi_colour(6, 1));
  show_field(FIELD_ACCOUNT_BALANCE);
  if (lower_panel_showing(LOTTERY_INFORMATION)) {
    send_text(ansi_colour(3, 1));
    show_field(FIELD_CURRENT_JACKPOT);
  }

  show_bright(2, "Robbing " + user_slot(2).name.trimmed() + ". Hit <ESC> To Abort.", 0);
  send_text(ansi_colour(6, 1) + std::string(CSI) + "22;2fYou:");

  const Encounter encounter = run_encounter();
  settle_robbery(encounter);
}

void rob_command() {
  rob_somebody();
  jail_check(game.run.quit_requested);
  if (game.run.quit_requested) game.run.end = RunEnd::jail;
}
