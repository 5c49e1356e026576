// The hall of fame screen. The robbers are never named: a robbery entry
// shows the account that was robbed.
#include "screens/great_orb.h"

#include <string>

#include "data/account_file.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "screens/main_screen.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int BOX_TALL_RIGHT = 4;

constexpr int FIRST_WIN_ROW = 6;
constexpr int FIRST_ROBBERY_ROW = 14;

// Slot 2 gets the account of `record_number`, or "Mr. Sandman" for an entry
// nobody has filled, which then keeps today's date.
void load_entry_name(int record_number, FixedText<DATE_WIDTH>& date) {
  UserSlot& other = user_slot(2);
  if (record_number > 0) {
    other.record_number = static_cast<int16_t>(record_number);
    account_read(2);
  } else {
    other.name.set("Mr. Sandman");
    date.set(env().clock->system_date());
  }
}

// The first line of an entry: its date in bright blue, then the name.
void send_entry_heading(int row, const FixedText<DATE_WIDTH>& date, int name_colour) {
  send_text(cursor_to(row, 30) + ansi_colour(BLUE, 1) + date.full() + "  " +
            ansi_colour(name_colour, 1) + user_slot(2).name.trimmed());
}

// The contents of the GREAT_ORB panel, under its two headings. An entry
// nobody has filled shows today's date and "Mr. Sandman", and keeps that
// date from now on. Loads the named accounts into slot 2.
void draw_great_orb_lists() {
  int row = FIRST_WIN_ROW;
  for (GreatOrbWin& win : game.great_orb.wins) {
    load_entry_name(win.winner, win.date);
    send_entry_heading(row, win.date, MAGENTA);
    send_text(ansi_colour(YELLOW, 1) + cursor_to(row + 1, 30) + "Won" + number_text(win.minutes) +
              " Minutes.");
    row += 2;
  }
  row = FIRST_ROBBERY_ROW;
  for (GreatOrbRobbery& robbery : game.great_orb.robberies) {
    load_entry_name(robbery.victim, robbery.date);
    send_entry_heading(row, robbery.date, CYAN);
    send_text(ansi_colour(RED, 1) + cursor_to(row + 1, 30) + "Lost" +
              number_text(robbery.minutes_lost) + " Min," + number_text(robbery.cops_lost) +
              " Cops, and" + number_text(robbery.traps_lost) + " Traps.");
    row += 2;
  }
}

}  // namespace

void view_great_orb() {
  show_status_line("", 0);
  draw_frame(BOX_TALL_RIGHT);
  draw_panel(GREAT_ORB);
  send_text(std::string(CSI) + "5;41f-:All Time Greatest Wins:-");
  send_text(std::string(CSI) + "13;39f-:All Time Greatest Robberies:-");
  draw_great_orb_lists();
  // The colour is left as the last robbery line set it.
  send_text(std::string(CSI) + "20;43f");
  press_any_key();
  restore_lower_panel();
}
