// Drawing the main screen's panels and fields. Everything goes through
// send_text, so the caller and the sysop see the same cells.
#include "screens/main_screen.h"

#include <string>

#include "screens/screen_layout.h"
#include "terminal/number_text.h"
#include "terminal/output.h"

namespace {

// Builds the screen from layout rows: a panel's title and labels go out first, then the figures,
// read from the game state and placed directly behind their labels. Two values in game.screen tie
// the right-hand boxes together: which panel the lower box holds, and whether something has
// covered that side. A switch of panel checks both before it sends anything, so code that wipes or
// covers the right-hand side must raise the flag first.
constexpr int BOX_MENU = 1;
constexpr int BOX_UPPER_RIGHT = 2;
constexpr int BOX_LOWER_RIGHT = 3;

// The menu label with its key letter in bright green and the rest in normal
// white: the colours are inserted in front of key position + 1, then in front
// of the key position.
std::string coloured_menu_label(const ScreenLayoutRow& row) {
  std::string label(row.label);
  const auto key = static_cast<std::size_t>(row.key_position);
  // The later position is filled first, because an insert shifts everything behind it. With key 2,
  // "[W]ithdraw Time" gets white before "]" and then green before "W". The key position must be at
  // least 1, or key - 1 wraps around.
  label.insert(key, ansi_colour(7, 0));
  label.insert(key - 1, ansi_colour(2, 1));
  return label;
}

// Lottery or crime panel into box 3, with YOUR INFORMATION first when the
// right-hand side was covered.
void show_lower_panel(PanelId panel) {
  if (!game.screen.panels_need_redraw && game.screen.lower_panel == panel) return;
  if (game.screen.panels_need_redraw) {
    draw_frame(BOX_UPPER_RIGHT);
    draw_panel(YOUR_INFORMATION);
  }
  draw_frame(BOX_LOWER_RIGHT);
  draw_panel(panel);
  game.screen.lower_panel = panel;
  game.screen.panels_need_redraw = false;
}

// The information fields that show one setting as it stands, by field
// number; 0 for a field worked out from the caller's account.
constexpr int FIELD_SETTINGS[INFORMATION_FIELDS + 1] = {
    0,                         // no field 0
    0,                         // 1 the balance
    0,                         // 2 time cops
    0,                         // 3 booby traps
    0,                         // 4 the cops' daily fee
    0,                         // 5 robbery attempts left
    0,                         // 6 withdrawn today
    0,                         // 7 the status
    CV_MAX_ACCOUNT_BALANCE,    // 8
    0,                         // 9 the tier's daily withdrawal
    CV_MAX_ROBBERY_ATTEMPTS,   // 10
    CV_LOTTO_TICKET_COST,      // 11
    CV_TICKETS_SOLD_TODAY,     // 12
    CV_PAYOUTS_TODAY,          // 13
    CV_CURRENT_JACKPOT,        // 14
    CV_LOTTO_MATCH_3_PAYOFF,   // 15
    CV_LOTTO_MATCH_2_PAYOFF,   // 16
    CV_LOTTO_MATCH_1_PAYOFF,   // 17
    CV_TIME_COP_COST,          // 18
    CV_TIME_COP_RESALE_VALUE,  // 19
    CV_TIME_COP_DAILY_FEE,     // 20
    CV_BOOBY_TRAP_COST,        // 21
    CV_ROBBERY_ATTEMPT_COST,   // 22
    CV_TOTAL_CRIMES_TODAY,     // 23
    CV_COPS_KILLED_TODAY,      // 24
    CV_TIME_STOLEN_TODAY,      // 25
    CV_ARRESTS_TODAY,          // 26
};

// The value of a field that is no setting: the caller's own figures, and
// what his tier allows; 0 for any other number.
int callers_field_value(int n) {
  const UserSlot& caller = user_slot(1);
  switch (n) {
    case 1:
      return caller.balance;
    case 2:
      return caller.time_cops;
    case 3:
      return caller.booby_traps;
    case 4:
      return caller.time_cops * config_value(CV_TIME_COP_DAILY_FEE);
    case 5:
      return config_value(CV_MAX_ROBBERY_ATTEMPTS) - caller.robberies_today;
    case 6:
      return caller.withdrawn_today;
    case 9:
      return max_daily_withdrawal();
    default:
      return 0;
  }
}

}  // namespace

// The order of the tests is the priority: a user who is both jailed and wounded reads WOUNDED. The
// texts are all eight characters long, so a new status fully covers the old one.
std::string user_status_text(const UserRecord& user) {
  if (user.wounded == 1) return " WOUNDED";
  if (user.paroled == 1) return " PAROLED";
  if (user.in_jail == 1) return " IN JAIL";
  return " OK     ";
}

std::string field_value_text(int n) {
  if (n == 7) return user_status_text(user_slot(1));
  const bool shows_setting = n >= 1 && n <= INFORMATION_FIELDS && FIELD_SETTINGS[n] != 0;
  return number_text(shows_setting ? config_value(FIELD_SETTINGS[n]) : callers_field_value(n));
}

void show_field(int n) {
  std::string text = field_value_text(n);
  // The padding wipes the tail of a longer earlier figure: " 90" written over " 1200" goes out
  // with two blanks behind it.
  if (text.size() < 5) text.resize(5, ' ');
  const ScreenLayoutRow& row = screen_layout(n + MENU_ROWS);
  // Field 1 uses layout row 16, "Account Balance:", 16 characters from column 30, so its value
  // starts at column 46.
  const int column = row.column + static_cast<int>(row.label.size());
  send_text(cursor_to(row.row, column) + text);
}

void draw_panel(PanelId panel) {
  const PanelLayout& layout = panel_layout(panel);
  send_text(ansi_colour(7, 1) + std::string(CSI) + std::string(layout.title));
  if (layout.first_layout_row == 0) return;
  send_text(ansi_colour(7, 0));
  for (int r = layout.first_layout_row; r <= layout.last_layout_row; ++r) {
    const ScreenLayoutRow& row = screen_layout(r);
    const std::string label = panel == MENU ? coloured_menu_label(row) : std::string(row.label);
    send_text(cursor_to(row.row, row.column) + label);
  }
  if (panel == MENU) return;
  send_text(ansi_colour(layout.value_colour, 1));
  for (int r = layout.first_layout_row; r <= layout.last_layout_row; ++r) show_field(r - MENU_ROWS);
}

void show_header() {
  send_text(std::string(CSI) + "1;2f" + ansi_colour(5, 1) + "ZELLMOOR v0.9 " + ansi_colour(7, 0) +
            "Welcomes " + user_slot(1).name.full());
}

void draw_main_screen() {
  send_text(std::string(CSI) + "2J");
  show_header();
  draw_frame(BOX_MENU);
  draw_panel(MENU);
  // Must come before show_lottery_info: if the lottery panel were still remembered and the flag
  // down, the call would return early and leave the cleared right-hand side empty.
  game.screen.panels_need_redraw = true;
  game.screen.lower_panel = CRIME_INFORMATION;
  show_lottery_info();
}

void show_lottery_info() {
  show_lower_panel(LOTTERY_INFORMATION);
}

void show_crime_info() {
  show_lower_panel(CRIME_INFORMATION);
}

void restore_lower_panel() {
  // The panel passed below is the one already remembered, so without the flag nothing would be
  // redrawn.
  game.screen.panels_need_redraw = true;
  show_lower_panel(game.screen.lower_panel);
}
