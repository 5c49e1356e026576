// The menu letters and what each runs, as a table. Letters whose commands
// are not built yet (rob, lottery, Great Orb, jail roster, logs, help) are
// simply not in it, so they do nothing.
#include "startup/menu_commands.h"

#include <cctype>

#include "data/game_state.h"
#include "screens/main_screen.h"

namespace {

void quit() { game.run.quit_requested = true; }

struct MenuCommand {
  char key;
  void (*action)();
};

constexpr MenuCommand MENU_COMMANDS[] = {
    {'L', show_lottery_info},
    {'C', show_crime_info},
    {'Q', quit},
};

}  // namespace

void run_menu_command(char key) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  for (const MenuCommand& command : MENU_COMMANDS) {
    if (command.key == letter) {
      command.action();
      return;
    }
  }
}
