// Start-up and dispatch. Every branch ends the program; control never comes
// back here to choose again.
#include "startup/startup.h"

#include <cctype>

#include "data/config_file.h"
#include "data/game_state.h"
#include "data/in_use_marker.h"
#include "maintenance/daily_maintenance.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
#include "platform/print_local.h"
#include "platform/program_end.h"
#include "platform/random.h"
#include "screens/config_editor.h"
#include "screens/local_screen.h"
#include "startup/door_run.h"
#include "terminal/output.h"

namespace {

struct UsageLine {
  int row;
  const char* text;
};

constexpr UsageLine USAGE_LINES[] = {
    {5, "Useage: ZELMOR command"},
    {7, "Commands are..."},
    {8, "CONFIG - configure program."},
    {9, "RUN    - execute ZELMOR."},
    {10, "MAINT  - (OPTIONAL) run Maintenance. Perform every day using SFEVENTS."},
    {11, "         Maintenance is automatically checked and performed (if needed)"},
    {12, "         when using the RUN command."},
};

constexpr int TITLE_ATTRIBUTE = 14;  // yellow on black
constexpr int TEXT_ATTRIBUTE = 7;    // light grey on black

void run_config_command() {
  build_config_item_table();
  run_config_editor();
}

// MAINT holds the in-use marker as a door run does, so the two never
// overlap: a caller inside has had the day's maintenance at his own start.
// The settings are loaded only once the marker is ours, so the account
// count is the one the last door run left.
void run_maint_command() {
  const InUse marker = take_in_use_marker();
  if (marker == InUse::other_node)
    print_local("A caller is inside the door on another node; maintenance was not run.");
  if (marker != InUse::ours) return;
  if (settle_maintenance_files() && load_config()) {
    run_daily_maintenance();
    save_config(ConfigWriter::maintenance);
  }
  release_in_use_marker();
}

}  // namespace

std::string command_word(std::string_view command_tail) {
  std::size_t end = command_tail.size();
  while (end > 0 && command_tail[end - 1] == ' ') --end;
  std::size_t begin = 0;
  while (begin < end && command_tail[begin] == ' ') ++begin;
  std::string word(command_tail.substr(begin, end - begin));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

void show_usage_screen() {
  print_centred("ZELLMOOR v0.9", 1, TITLE_ATTRIBUTE);
  for (const UsageLine& line : USAGE_LINES) print_at(line.text, line.row, 5, TEXT_ATTRIBUTE);
  env().console->move_cursor(13, 1);
}

std::string drop_file_argument(int argc, const char* const* argv) {
  if (argc != 3 || command_word(argv[1]) != "RUN") return "";
  return argv[2];
}

int run_program(std::string_view command_tail, std::string_view drop_file) {
  try {
    reset_game_state();
    game.run.drop_file_argument = drop_file;
    seed_random(env().clock->time_of_day());
    env().console->clear();
    const std::string word = command_word(command_tail);
    if (word == "CONFIG") {
      if (settle_maintenance_files()) run_config_command();
    } else if (word == "RUN") {
      run_door();
    } else if (word == "MAINT") {
      run_maint_command();
    } else {
      show_usage_screen();
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}
