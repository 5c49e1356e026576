// The jail roster screen. An occupied cell takes three rows, an empty one a
// single row, each followed by one empty row.
#include "screens/jail_roster.h"

#include <string>

#include "data/account_file.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int BOX_TALL_RIGHT = 4;

constexpr int FIRST_CELL_ROW = 5;

// Slot 2 gets the account; when there is no account file it keeps the name
// it held, which is then shown.
void load_into_slot_2(int record_number) {
  user_slot(2).record_number = static_cast<int16_t>(record_number);
  account_read(2);
}

// The contents of the JAIL_ROSTER panel, ending with the key wait. Loads the
// prisoners' and victims' accounts into slot 2.
void draw_jail_roster() {
  int row = FIRST_CELL_ROW;
  for (int n = 1; n <= static_cast<int>(game.jail_cells.size()); ++n) {
    const JailCell& cell = game.jail_cells(n);
    const bool occupied = cell.prisoner > 0;
    std::string prisoner = "EMPTY";
    if (occupied) {
      load_into_slot_2(cell.prisoner);
      prisoner = user_slot(2).name.trimmed();
      if (cell.victim > 0)
        load_into_slot_2(cell.victim);
      else
        user_slot(2).name.set("UNKNOWN");
    }
    send_text(cursor_to(row, 30) + ansi_colour(CYAN, 1) + "CELL #" + std::to_string(n) + "  " +
              ansi_colour(RED, 1) + prisoner);
    if (occupied) {
      ++row;
      send_text(ansi_colour(YELLOW, 1) + cursor_to(row, 30) + "Tried To Rob " +
                user_slot(2).name.trimmed() + ".");
      ++row;
      send_text(cursor_to(row, 30) + "Also Charged With" + number_text(cell.cop_kills) +
                " Cop Kills.");
    }
    row += 2;
  }
  send_text(ansi_colour(WHITE, 1) + std::string(CSI) + "20;43f");
  press_any_key();
}

}  // namespace

void show_jail_roster() {
  show_status_line("", 0);
  draw_frame(BOX_TALL_RIGHT);
  draw_panel(JAIL_ROSTER);
  draw_jail_roster();
  restore_lower_panel();
}
