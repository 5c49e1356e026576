// Start-up and dispatch. Every branch ends the program; control never comes
// back here to choose again.
#include "startup/startup.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "data/config_file.h"
#include "data/game_state.h"
#include "data/in_use_marker.h"
#include "data/nodes.h"
#include "data/sysop_log.h"
#include "maintenance/daily_maintenance.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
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

// The exit statuses of CONFIG and MAINT, for cron and systemd: the door
// run always ends with 0, since a BBS may act on a door's status.
constexpr int STATUS_DONE = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

int run_config_command() {
  if (!settle_maintenance_files()) return STATUS_FAILED;
  build_config_item_table();
  return run_config_editor() ? STATUS_DONE : STATUS_FAILED;
}

// MAINT holds the in-use marker as a door run does, so the two never
// overlap: a caller inside has had the day's maintenance at his own start.
// The settings are loaded only once the marker is ours, so the account
// count is the one the last door run left.
//
// Its line in the sysop's log says whether the day was maintained now, had
// been already, could not be, or was refused, and the fees it charged. The
// exit status is STATUS_DONE when the day is maintained and saved, now or
// before.
int run_maint_command() {
  InUse marker = take_in_use_marker();
  // Callers of a door that lets several in hold ZELMNODE.LCK instead.
  if (marker == InUse::ours && enter_alone_if_shared() == Inside::busy) {
    release_in_use_marker();
    marker = InUse::other_node;
  }
  if (marker == InUse::other_node)
    print_local("A caller is inside the door on another node; maintenance was not run.");
  game.run.end = RunEnd::refused;
  bool saved = false;
  if (marker == InUse::ours) {
    if (settle_maintenance_files() && load_config()) {
      FixedText<DATE_WIDTH> today;
      today.set(env().clock->system_date());
      const bool due = game.last_maintenance_date != today;
      run_daily_maintenance();
      const bool maintained = due && game.last_maintenance_date == today;
      // A day maintained now is in the file already: its commit wrote these
      // very statistics and this date, and finishes at the next start if it
      // could not here.
      saved = maintained || save_config(ConfigWriter::maintenance);
      game.run.end = !due ? RunEnd::not_due : maintained ? RunEnd::maintained : RunEnd::failed;
    }
    release_in_use_marker();
    leave_inside();
  }
  sysop_log_write(run_line_text());
  const bool done = game.run.end == RunEnd::maintained || game.run.end == RunEnd::not_due;
  return done && saved ? STATUS_DONE : STATUS_FAILED;
}

// Anyone who may write the door directory can plant a link at a name the
// door creates (stopping the daily maintenance for good) or at the in-use
// marker (refusing every caller): the sysop hears of it at every start.
void warn_of_an_open_directory() {
  if (!env().files->directory_open_to_others()) return;
  print_local(
      "The door directory may be written by other users, who can stop the door there. "
      "Make it writable by the door's user alone.");
}

// ZELMOR_NODE names the node for the sysop's log: a host runs one door
// command per node and can set it there.
int node_from_environment() {
  const std::optional<std::string> value = env().process->variable("ZELMOR_NODE");
  if (!value) return 0;
  const std::string_view digits(*value);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != digits.npos)
    return 0;
  return std::stoi(std::string(digits));
}

// The command word's own work, and its exit status.
int run_command(const std::string& word) {
  if (word == "CONFIG" || word == "RUN" || word == "MAINT") warn_of_an_open_directory();
  if (word == "CONFIG") return run_config_command();
  if (word == "RUN") {
    run_door();
    return STATUS_DONE;
  }
  if (word == "MAINT") return run_maint_command();
  show_usage_screen();
  return STATUS_USAGE;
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
  // Without a terminal (a script, cron) the lines go to standard error.
  for (const UsageLine& line : USAGE_LINES) env().console->notify_sysop(line.text);
}

std::string drop_file_argument(int argc, const char* const* argv) {
  if (argc != 3 || command_word(argv[1]) != "RUN") return "";
  return argv[2];
}

int run_program(std::string_view command_tail, std::string_view drop_file) {
  reset_game_state();
  game.run.drop_file_argument = drop_file;
  const std::string word = command_word(command_tail);
  game.run.command = word;
  game.run.node = node_from_environment();
  seed_random(env().clock->time_of_day());
  env().console->clear();
  int status = STATUS_DONE;
  try {
    status = run_command(word);
  } catch (const EndRun& ending) {
    // Whoever ended the run has told the screens why; what is left is the
    // command's one exit. A command cut short has not done its work.
    if (ending.end != RunEnd::none) game.run.end = ending.end;
    status = STATUS_FAILED;
  }
  if (word != "RUN") return status;
  exit_to_bbs();
  return STATUS_DONE;
}
