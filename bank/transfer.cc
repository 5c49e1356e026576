// The transfer. The caller's record is booked just before the receiver is
// written; both at once, payer first. The receiver may be inside on another
// node: his credit is added to his record as the file holds it.
#include "bank/transfer.h"

#include <cstdint>
#include <optional>
#include <string>

#include "bank/amount_input.h"
#include "bank/bank_messages.h"
#include "data/account_file.h"
#include "data/caller_booking.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/key_choice.h"
#include "terminal/output.h"

void transfer_time() {
  UserSlot& caller = user_slot(1);
  UserSlot& receiver = user_slot(2);

  const std::optional<int> amount = ask_amount("Transfer", caller.balance);
  if (!amount) {
    show_refusal("You Can't Transfer That Amount!", 2);
    return;
  }

  show_notice("Transfer To [Full or Partial Name]? ", 0);
  send_text(ansi_colour(7, 1));
  const std::string name = read_line(NAME_WIDTH, 3);

  receiver.record_number = 0;
  account_find_by_prefix(2, name);
  // Only the first match is ever offered, even when it is the caller's own.
  if (receiver.record_number <= 0 || receiver.record_number == caller.record_number) {
    show_notice("No Match Found, Aborting Transfer.", 2);
    return;
  }

  show_notice("Do You Mean " + receiver.name.trimmed() + " [Y/N]? ", 0);
  const std::optional<char> answer = get_choice("YN");
  if (!answer) return;  // the door run is ending
  if (*answer == 'N') {
    show_notice("Aborting Transfer.", 2);
    return;
  }

  // The caller pays the whole amount even when the cap cuts some of it off
  // at the receiver. The payer's record reaches the file before the payee's,
  // so a crash in between loses the gift rather than doubling it; a gift
  // that cannot be stored on either side is undone.
  // Another node may have robbed him while he chose: the balance is looked
  // at again as it stands.
  if (!book_move([&] {
        if (*amount > caller.balance) return false;
        caller.balance = static_cast<int16_t>(caller.balance - *amount);
        return true;
      })) {
    show_refusal("You Can't Transfer That Amount!", 2);
    return;
  }
  const UserRecord receiver_before = receiver;
  if (!checkpoint_caller() ||
      !account_change(2, [&](UserSlot& account) { credit_balance(account, *amount); })) {
    caller.balance = static_cast<int16_t>(caller.balance + *amount);
    static_cast<UserRecord&>(receiver) = receiver_before;
    show_refusal("The Transfer Could Not Be Saved, Nothing Was Moved.", 2);
    return;
  }
  game.run.tally.transferred += *amount;
  log_post_message(caller.name.trimmed() + " transfered " + std::to_string(*amount) +
                       " minutes to your account.",
                   receiver.record_number);
  show_done(2);
  redraw_fields({FIELD_ACCOUNT_BALANCE});
}
