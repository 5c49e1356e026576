// The door run driver: entry checks in their order, the main command loop,
// and the one exit path. From the moment the in-use marker is ours
// (state_to_save 2) every way out saves the caller's account, the shared
// state and the time change for the BBS.
#include "startup/door_run.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "crime/jail.h"
#include "crime/sandman.h"
#include "data/account_file.h"
#include "data/coding.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "maintenance/daily_maintenance.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
#include "platform/program_end.h"
#include "screens/main_screen.h"
#include "startup/caller_booking.h"
#include "startup/drop_file.h"
#include "startup/in_use_marker.h"
#include "startup/menu_commands.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

constexpr int STATE_SAVES = 2;

constexpr int LINE_NAME = 2;
constexpr int LINE_REMOTE = 5;
constexpr int LINE_PORT = 6;
constexpr int LINE_MINUTES_LEFT = 7;
constexpr int LINE_ANSI = 10;
constexpr int LINE_SECURITY_LEVEL = 11;
constexpr int LINE_TIME_ADJUSTMENT = 16;

double line_value(int line) {
  return drop_file_number(game.drop_file_lines(line));
}

constexpr std::string_view BRIGHT_YELLOW = "\x1b[33;1m";

// Tells the caller (and so the local screen) why he cannot come in, and the
// sysop's log and standard error too, then ends the run.
[[noreturn]] void refuse_caller(std::string_view colour, std::string_view text) {
  send_text(std::string(colour) + std::string(text) + std::string(CRLF));
  tell_sysop(text);
  exit_to_bbs();
}

// Steps 1-20 of a door run: everything before the main loop.
void enter_door() {
  game.run.state_to_save = 0;
  if (!load_config()) exit_to_bbs();
  if (!drop_file_io(DROP_FILE_DIRECTION_READ)) exit_to_bbs();

  game.run.comm_port = line_value(LINE_REMOTE) > 0 ? nearest_int32(line_value(LINE_PORT)) : 0;
  game.run.ansi_enabled = trim_right(game.drop_file_lines(LINE_ANSI)) == "TRUE";
  game.run.time_budget = nearest_int32(line_value(LINE_MINUTES_LEFT) * 60);
  game.run.time_budget_at_entry = game.run.time_budget;
  game.run.time_adjustment_at_entry = line_value(LINE_TIME_ADJUSTMENT);
  start_time_accounting();

  env().port->port_open(game.run.comm_port, 0, 0, 0, 0, 0, 0, 0);
  env().port->port_set_carrier_mode(2);
  // A loss before the first wait is remembered and handled there.
  if (game.run.comm_port > 0) hold_carrier_event();

  if (!game.run.ansi_enabled) refuse_caller("", "Sorry, ANSI is required...");
  send_text(std::string(CSI) + "2J");
  if (!env().files->exists(ACCOUNT_FILE_NAME))
    refuse_caller(BRIGHT_YELLOW, "User Data not found...Inform the sysop!");
  // Every booking would be lost, and a withdrawal would reach the BBS while
  // the account never shows it.
  if (!account_file_writable())
    refuse_caller(BRIGHT_YELLOW, "User Data cannot be written...Inform the sysop!");
  const InUse marker = take_in_use_marker();
  if (marker == InUse::other_node)
    refuse_caller(BRIGHT_YELLOW, "Sorry, program is currently in use on another node.");
  if (marker != InUse::ours) exit_to_bbs();
  // Only now: a maintenance that is still at work holds the marker, and the
  // caller is turned away above instead of waiting for its lock.
  if (!settle_maintenance_files()) {
    release_in_use_marker();
    exit_to_bbs();
  }
  // The settings were read before the marker was ours; a node that left in
  // between has saved newer counters (a new account among them), which this
  // run must go on from. The drop file path stays the one already used.
  const FixedText<NAME_WIDTH> drop_file_path = game.drop_file_path;
  const bool reloaded = load_config();
  game.drop_file_path = drop_file_path;
  if (!reloaded) {
    release_in_use_marker();
    exit_to_bbs();
  }
  game.run.state_to_save = STATE_SAVES;

  run_daily_maintenance();
  const int16_t accounts_before = config_value(CV_ACCOUNT_COUNT);
  account_find_or_create(1, game.drop_file_lines(LINE_NAME));
  // The file is full (32,767 accounts) or would not take the record.
  if (user_slot(1).record_number == 0)
    refuse_caller(BRIGHT_YELLOW, "Sorry, no new account can be opened...Inform the sysop!");
  // The raised count is saved at once: a count lost to a later failure would
  // hand this caller's record to the next new caller.
  if (config_value(CV_ACCOUNT_COUNT) != accounts_before && !save_config()) exit_to_bbs();
  choose_security_tier();
  lift_jackpot_to_minimum();
  show_title_screen();
}

// What the sysop must know when the exit could not book the caller.
void report_exit_booking(const CallerBooking& booking) {
  if (!booking.account_written && user_slot(1).record_number > 0)
    print_local("The account of " + user_slot(1).name.trimmed() + " could not be saved.");
  if (!booking.jackpot_booked && booking.account_written)
    print_local("The jackpot could not be saved; the account of " + user_slot(1).name.trimmed() +
                " was saved without this run's lottery.");
  if (booking.drop_file_written) return;
  const std::string name = drop_file_name();
  if (env().files->file_size(name) < 0)
    print_local(name + " file not found. Terminating program.");
  else
    print_local("Could not write " + name + ": the BBS keeps the caller's old time.");
}

void main_loop() {
  double last_sandman_check = env().clock->monotonic_seconds();
  bool redraw = true;
  while (!game.run.quit_requested) {
    if (redraw) {
      redraw = false;
      draw_main_screen();
    }
    game.run.redraw_requested = false;
    bool stays_in_jail = false;
    jail_check(stays_in_jail);
    if (stays_in_jail) {
      game.run.end = RunEnd::jail;
      exit_to_bbs();
    }
    show_status_line(
        ansi_colour(2, 1) + "Select Command [" + std::to_string(seconds_left() / 60) + " min] ", 0);
    const std::string key = get_key();
    if (game.run.redraw_requested) {
      redraw = true;
      game.run.redraw_requested = false;
      continue;
    }
    if (!key.empty()) run_menu_command(key[0]);
    // The sysop may also have chatted at a command's own key wait; the
    // screen the chat took over comes back at the next prompt.
    if (game.run.redraw_requested) redraw = true;
    if (!game.run.quit_requested) sandman_check(last_sandman_check);
  }
  if (game.run.end == RunEnd::none) game.run.end = RunEnd::quit;
}

}  // namespace

void choose_security_tier() {
  const double level = line_value(LINE_SECURITY_LEVEL);
  // Only tiers the caller meets compete, so a tier 1 set above his level
  // does not hide a lower tier that he meets; he gets tier 1 only when he
  // meets none.
  int met = 0;
  for (int i = 1; i <= 19; i += 2) {
    if (level >= config_value(i) && (met == 0 || config_value(i) > config_value(met))) met = i;
  }
  game.run.security_tier = met == 0 ? 1 : met;
}

bool checkpoint_caller() {
  return book_caller().account_written;
}

void show_title_screen() {
  send_text(ansi_colour(7, 1) + std::string(CSI) + "9;26fZELLMOOR v0.9");
  pause_for_key(3);
}

void show_header() {
  send_text(std::string(CSI) + "1;2f" + ansi_colour(5, 1) + "ZELLMOOR v0.9 " + ansi_colour(7, 0) +
            "Welcomes " + user_slot(1).name.full());
}

void run_door() {
  enter_door();
  main_loop();
  exit_to_bbs();
}

void exit_to_bbs() {
  if (game.run.exiting) end_program(0);
  game.run.exiting = true;
  stop_handling_wait_events();

  // The caller's screen is cleared; a message for the sysop that ended the
  // run stays on the local one, with the good-bye below it.
  const std::string clear = std::string(CSI) + "2J";
  if (game.run.sysop_message_on_screen)
    send_to_caller_only(clear);
  else
    send_text(clear);
  if (game.run.state_to_save >= STATE_SAVES) {
    // The booking saves the settings too, before the account when the
    // jackpot paid a win, after it when the caller paid into it.
    report_exit_booking(book_caller());
    release_in_use_marker();
  }
  if (game.run.end == RunEnd::none) game.run.end = RunEnd::refused;
  sysop_log_write(run_line_text());
  send_text(std::string(CRLF) + "  Exiting To BBS..." + std::string(CRLF));
  if (game.run.comm_port != 0) env().port->port_close();
  end_program(0);
}
