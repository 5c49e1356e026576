// Drawing the main screen's panels and fields. Everything goes through
// send_text, so the caller and the sysop see the same cells.
#include "screens/main_screen.h"

#include <string>

#include "screens/screen_layout.h"
#include "terminal/number_text.h"
#include "terminal/output.h"

namespace {

constexpr int BOX_MENU = 1;
constexpr int BOX_UPPER_RIGHT = 2;
constexpr int BOX_LOWER_RIGHT = 3;

// The menu label with its key letter in bright green and the rest in normal
// white: the colours are inserted in front of key position + 1, then in front
// of the key position.
std::string coloured_menu_label(const ScreenLayoutRow& row) {
  std::string label(row.label);
  const auto key = static_cast<std::size_t>(row.key_position);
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

}  // namespace

std::string user_status_text(const UserRecord& user) {
  if (user.wounded == 1) return " WOUNDED";
  if (user.paroled == 1) return " PAROLED";
  if (user.in_jail == 1) return " IN JAIL";
  return " OK     ";
}

std::string field_value_text(int n) {
  const UserSlot& caller = user_slot(1);
  if (n == 7) return user_status_text(caller);
  int value = 0;
  switch (n) {
    case 1:
      value = caller.balance;
      break;
    case 2:
      value = caller.time_cops;
      break;
    case 3:
      value = caller.booby_traps;
      break;
    case 4:
      value = caller.time_cops * config_value(CV_TIME_COP_DAILY_FEE);
      break;
    case 5:
      value = config_value(CV_MAX_ROBBERY_ATTEMPTS) - caller.robberies_today;
      break;
    case 6:
      value = caller.withdrawn_today;
      break;
    case 8:
      value = config_value(CV_MAX_ACCOUNT_BALANCE);
      break;
    case 9:
      value = max_daily_withdrawal();
      break;
    case 10:
      value = config_value(CV_MAX_ROBBERY_ATTEMPTS);
      break;
    case 11:
      value = config_value(CV_LOTTO_TICKET_COST);
      break;
    case 12:
      value = config_value(CV_TICKETS_SOLD_TODAY);
      break;
    case 13:
      value = config_value(CV_PAYOUTS_TODAY);
      break;
    case 14:
      value = config_value(CV_CURRENT_JACKPOT);
      break;
    case 15:
      value = config_value(CV_LOTTO_MATCH_3_PAYOFF);
      break;
    case 16:
      value = config_value(CV_LOTTO_MATCH_2_PAYOFF);
      break;
    case 17:
      value = config_value(CV_LOTTO_MATCH_1_PAYOFF);
      break;
    case 18:
      value = config_value(CV_TIME_COP_COST);
      break;
    case 19:
      value = config_value(CV_TIME_COP_RESALE_VALUE);
      break;
    case 20:
      value = config_value(CV_TIME_COP_DAILY_FEE);
      break;
    case 21:
      value = config_value(CV_BOOBY_TRAP_COST);
      break;
    case 22:
      value = config_value(CV_ROBBERY_ATTEMPT_COST);
      break;
    case 23:
      value = config_value(CV_TOTAL_CRIMES_TODAY);
      break;
    case 24:
      value = config_value(CV_COPS_KILLED_TODAY);
      break;
    case 25:
      value = config_value(CV_TIME_STOLEN_TODAY);
      break;
    case 26:
      value = config_value(CV_ARRESTS_TODAY);
      break;
    default:
      break;
  }
  return number_text(value);
}

void show_field(int n) {
  std::string text = field_value_text(n);
  if (text.size() < 5) text.resize(5, ' ');
  const ScreenLayoutRow& row = screen_layout(n + MENU_ROWS);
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
  game.screen.panels_need_redraw = true;
  show_lower_panel(game.screen.lower_panel);
}
