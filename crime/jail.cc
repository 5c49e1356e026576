// jail_check, run before every command prompt and right after a robbery. The
// fee comes out of the time the BBS gave this call, never out of the
// account, and is handed back to the BBS through the drop file at exit.
#include "crime/jail.h"

#include <cstdint>
#include <optional>
#include <string>

#include "data/caller_booking.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/key_choice.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"
#include "terminal/time_return.h"

void remove_from_jail(int prisoner) {
  Table<JailCell, 3>& cells = game.jail_cells;
  for (std::size_t i = 1; i <= 3; ++i) {
    if (cells(i).prisoner != prisoner) continue;
    for (std::size_t k = i; k < 3; ++k) cells(k) = cells(k + 1);
    cells(3) = JailCell{};
    return;
  }
}

void jail_check(bool& leave_flag) {
  leave_flag = false;
  UserSlot& caller = user_slot(1);
  if (caller.in_jail == 0) return;

  const int fee = config_value(CV_JAIL_FEE);
  send_text(ansi_colour(1, 1) + std::string(CSI) + "22;2fYou are in jail. It will cost you" +
            number_text(fee) + " min to get out.");
  send_text(std::string(CSI) + "23;2fOr, you can hope for an early release.");

  // The fee is call time: a BBS that takes none back would let it cost
  // nothing.
  if (!bbs_takes_time_back()) {
    show_no_time_return(3);
    leave_flag = true;
    return;
  }
  const int32_t fee_seconds = int32_t{fee} * 60;
  if (fee_seconds > seconds_left()) {
    // Still in the red of the jail lines, which stay on screen.
    show_status_line("Since you don't have enough time, you'll just have to wait.", 3);
    leave_flag = true;
    return;
  }

  show_status_line(ansi_colour(7, 1) + "Do you want to pay up now and get out? [Y/N]", 0);
  const std::optional<char> answer = get_choice("YN");
  if (!answer) {
    leave_flag = true;
    return;
  }
  send_text(std::string(CSI) + "22;2f" + std::string(70, ' '));
  send_text(std::string(CSI) + "23;2f" + std::string(70, ' '));

  if (*answer == 'N') {
    show_status_line(ansi_colour(1, 1) + "Then, ROT!", 3);
    leave_flag = true;
    return;
  }
  // Another node's arrest may have let him out of a full jail while he
  // thought it over: then he owes nothing.
  if (game.run.many_nodes) {
    sync_caller();
    if (caller.in_jail == 0) {
      send_text(ansi_colour(6, 1));
      show_field(FIELD_CURRENT_STATUS);
      show_status_line("You were released from jail due to overcrowded conditions.", 3);
      return;
    }
  }
  game.run.time_budget -= fee_seconds;
  game.run.tally.jail_fees += fee;
  if (game.run.time_budget < 0) game.run.time_budget = 0;
  caller.in_jail = 0;
  caller.paroled = 1;
  send_text(ansi_colour(6, 1));
  show_field(FIELD_CURRENT_STATUS);
  change_shared_tables([&] { remove_from_jail(caller.record_number); });
  // In the bright cyan of the status field just redrawn.
  show_status_line("You are released, however, you are on probation until tomarrow.", 3);
}
