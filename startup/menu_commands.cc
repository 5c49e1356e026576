// The menu letters and what each runs, as a table.
#include "startup/menu_commands.h"

#include <cctype>

#include "bank/deposit_withdraw.h"
#include "bank/protection.h"
#include "bank/transfer.h"
#include "crime/robbery.h"
#include "data/game_state.h"
#include "lottery/lottery.h"
#include "screens/great_orb.h"
#include "screens/help.h"
#include "screens/jail_roster.h"
#include "screens/log_viewer.h"
#include "screens/main_screen.h"

namespace {

// Turns a key into a call: run_menu_command upper-cases it and scans the table for the entry with
// that letter, whose function runs without arguments. Quitting merely sets a flag in the shared
// run state, so control first goes back to the caller, whose loop ends when it tests that flag.
void quit() {
  game.run.quit_requested = true;
}

struct MenuCommand {
  char key;
  void (*action)();
};

constexpr MenuCommand MENU_COMMANDS[] = {
    {'W', withdraw_time},    {'D', deposit_time},       {'X', transfer_time},
    {'R', rob_command},      {'H', hire_time_cop},      {'T', terminate_time_cop},
    {'P', buy_booby_trap},   {'B', buy_lottery_ticket}, {'V', view_great_orb},
    {'J', show_jail_roster}, {'S', show_logs},          {'L', show_lottery_info},
    {'C', show_crime_info},  {'?', show_help},          {'Q', quit},
};

}  // namespace

void run_menu_command(char key) {
  // The inner cast matters: toupper is undefined for a negative value, which a char above 127 can
  // be.
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  for (const MenuCommand& command : MENU_COMMANDS) {
    if (command.key == letter) {
      command.action();
      return;
    }
  }
}
